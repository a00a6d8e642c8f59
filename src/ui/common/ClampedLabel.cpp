/*
 * Wraps plain text with QTextLayout into at most a set number of lines. Height-for-width, the
 * clamp check and painting all go through wrapLines, so the height a layout gives and the lines
 * drawn agree. The colour token is read at each paint. setText updates the geometry as well as
 * repainting, because new text can change the height.
 */
#include "ui/common/ClampedLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

QStringList ClampedLabel::wrapLines(
    const QString &text, const QFont &font, int width, int maxLines, bool *clamped)
{
    QStringList lines;
    if (clamped)
        *clamped = false;
    // Empty text or no width gives no lines, and so a height of 0.
    if (text.isEmpty() || width <= 0)
        return lines;
    QString flowing = text;
    // Unicode line separators force breaks inside one paragraph, so each newline breaks a line
    // without splitting the layout.
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const int end = line.textStart() + line.textLength();
        // This applies only when this is the last allowed line and text remains after it. For
        // example, with maxLines 2 the first line is appended as is; the second takes everything
        // left and is elided. Text that ends exactly on the last line gets no ellipsis.
        if (lines.size() + 1 == maxLines && end < flowing.size()) {
            // The last line allowed takes the rest and ends in an ellipsis.
            QString rest = flowing.mid(line.textStart());
            // The tail is elided as one line, so the forced breaks inside it become spaces.
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
            if (clamped)
                *clamped = true;
            break;
        }
        // A forced break's separator ends up in its line's text and is dropped before drawing.
        lines.append(flowing.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator));
    }
    layout.endLayout();
    return lines;
}

ClampedLabel::ClampedLabel(QString text, ColorToken token, int maxLines, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_token(token)
    , m_maxLines(std::max(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void ClampedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QStringList ClampedLabel::lines(int width) const
{
    return wrapLines(m_text, font(), width, m_maxLines);
}

bool ClampedLabel::isClamped() const
{
    bool clamped = false;
    wrapLines(m_text, font(), width(), m_maxLines, &clamped);
    return clamped;
}

int ClampedLabel::heightForWidth(int width) const
{
    // Each line takes one line spacing: 3 lines at a spacing of 17 give 51.
    return int(lines(width).size()) * QFontMetrics(font()).lineSpacing();
}

QSize ClampedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    int natural = 0;
    for (const QString &line : m_text.split(QLatin1Char('\n')))
        natural = std::max(natural, metrics.horizontalAdvance(line));
    // The width is one pixel above the widest newline-separated part, capped by maximumWidth.
    const int width = std::min(natural + 1, maximumWidth());
    return {width, heightForWidth(width)};
}

QSize ClampedLabel::minimumSizeHint() const
{
    // A width of 0 lets a layout squeeze it; with any text it keeps at least one line of height.
    return {0, m_text.isEmpty() ? 0 : QFontMetrics(font()).lineSpacing()};
}

void ClampedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(ThemeColors::current(m_token));
    painter.setFont(font());
    const int spacing = QFontMetrics(font()).lineSpacing();
    int top = 0;
    // Only the horizontal alignment bits are used; each line is centred vertically in its own
    // line-spacing band.
    const Qt::Alignment horizontal = m_alignment & Qt::AlignHorizontal_Mask;
    for (const QString &line : lines(width())) {
        painter.drawText(QRect(0, top, width(), spacing), int(horizontal | Qt::AlignVCenter), line);
        top += spacing;
    }
}

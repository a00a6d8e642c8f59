/*
 * Keeps a label's text colour tied to a theme token by writing it into the palette on
 * construction, on setTone and on each palette change. When eliding is on, the label paints a
 * single elided line itself instead of letting QLabel paint.
 */
#include "ui/common/ToneLabel.h"

#include <QEvent>
#include <QPainter>

// Delegates to the other constructor for text, tone and size, then applies the weight on top.
ToneLabel::ToneLabel(
    const QString &text, int pixelSize, QFont::Weight weight, ColorToken tone, QWidget *parent)
    : ToneLabel(text, tone, pixelSize, parent)
{
    QFont font = this->font();
    font.setWeight(weight);
    setFont(font);
}

ToneLabel::ToneLabel(const QString &text, ColorToken tone, int pixelSize, QWidget *parent)
    : QLabel(parent)
    , m_tone(tone)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    // Zero or a negative size keeps the inherited font size.
    if (pixelSize > 0) {
        QFont font = this->font();
        font.setPixelSize(pixelSize);
        setFont(font);
    }
    applyTone();
}

void ToneLabel::setTone(ColorToken tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    applyTone();
}

void ToneLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (ThemeColors::isPaletteChange(event))
        applyTone();
}

void ToneLabel::applyTone()
{
    // Setting the palette sends another palette change; an unchanged colour ends there.
    const QColor colour = ThemeColors::current(m_tone);
    QPalette palette = this->palette();
    // Skips only when this label already carries its own palette with the right colour. A matching
    // inherited colour is still set explicitly, so that later inherited changes don't override it.
    if (palette.color(QPalette::WindowText) == colour && testAttribute(Qt::WA_SetPalette))
        return;
    palette.setColor(QPalette::WindowText, colour);
    setPalette(palette);
}

void ToneLabel::setElided(bool elided)
{
    m_elided = elided;
    updateGeometry();
    update();
}

QSize ToneLabel::minimumSizeHint() const
{
    if (!m_elided)
        return QLabel::minimumSizeHint();
    // The minimum width is two ellipsis widths, so a layout can shrink the label far below its
    // text's width.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 2, QLabel::minimumSizeHint().height()};
}

void ToneLabel::paintEvent(QPaintEvent *event)
{
    if (!m_elided) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    // Elides to the contents width and keeps the alignment; word wrap does not apply on this path.
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine,
        fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

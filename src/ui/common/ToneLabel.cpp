#include "ui/common/ToneLabel.h"

#include <QEvent>
#include <QPainter>

ToneLabel::ToneLabel(
    const QString &text, int pixelSize, QFont::Weight weight, ColorToken tone, QWidget *parent)
    : QLabel(parent)
    , m_tone(tone)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    QFont font = this->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    setFont(font);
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
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ThemeColors::current(m_tone));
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
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine,
        fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

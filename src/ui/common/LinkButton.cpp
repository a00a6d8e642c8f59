#include "ui/common/LinkButton.h"

#include "ui/common/Icons.h"

#include <QEvent>

LinkButton::LinkButton(
    const QString &text, const QString &symbol, ColorToken tone, int pixelSize, QWidget *parent)
    : QToolButton(parent)
    , m_tone(tone)
{
    setText(text);
    setIcon(Icons::icon(symbol, tone));
    setIconSize(QSize(pixelSize + 1, pixelSize + 1));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    QFont small = font();
    small.setPixelSize(pixelSize);
    setFont(small);
    applyTone();
}

void LinkButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyTone();
}

void LinkButton::applyTone()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::ButtonText, ThemeColors::current(m_tone));
    setPalette(palette);
}

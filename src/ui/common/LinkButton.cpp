/*
 * Sets up an auto-raised tool button with text beside its icon and colours both from one token in
 * applyTone. applyTone runs again on each palette change, because the token's colour is only read
 * there.
 */
#include "ui/common/LinkButton.h"

#include "ui/common/Icons.h"

#include <QEvent>

LinkButton::LinkButton(
    const QString &text, const QString &symbol, ColorToken tone, int pixelSize, QWidget *parent)
    : QToolButton(parent)
    , m_tone(tone)
    , m_symbol(symbol)
{
    setText(text);
    // The icon is one pixel larger than the font, 12 px for the default 11 px text.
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
    if (ThemeColors::isPaletteChange(event))
        applyTone();
}

void LinkButton::applyTone()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::ButtonText, ThemeColors::current(m_tone));
    setPalette(palette);
    setIcon(Icons::icon(m_symbol, m_tone));
}

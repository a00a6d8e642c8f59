/*
 * Gives the chat views fonts and colours taken from the application font, the system fixed-pitch
 * font and the current theme tokens. Every call reads the theme afresh, so results follow a scheme
 * change.
 */
#include "ui/chat/ChatStyle.h"

#include "ui/common/ViewParts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>

namespace ChatStyle {

QFont font(int pixelSize, QFont::Weight weight)
{
    return ViewParts::font(QApplication::font(), pixelSize, weight);
}

QFont monospace(int pixelSize, QFont::Weight weight)
{
    QFont result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

QColor color(ColorToken token, qreal opacity)
{
    QColor result = ThemeColors::current(token);
    // The opacity scales the token's own alpha, so a token at alpha 0.5 with opacity 0.08 ends at
    // 0.04.
    result.setAlphaF(result.alphaF() * opacity);
    return result;
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    // Setting all three roles covers labels (WindowText), buttons (ButtonText) and editable text
    // (Text).
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace ChatStyle

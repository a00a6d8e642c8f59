#pragma once

#include "ui/common/ThemeColors.h"

#include <QFont>

class QWidget;

// Fonts and colours of the chat's content views, all from the theme tokens.
namespace ChatStyle {

// The application font at `pixelSize` and `weight`.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
// The fixed-pitch system font at `pixelSize`.
QFont monospace(int pixelSize, QFont::Weight weight = QFont::Normal);
// A token colour of the current scheme with `opacity` (0 to 1).
QColor color(ColorToken token, qreal opacity = 1.0);
// Sets the text colour a label or button draws with.
void setTextColor(QWidget *widget, const QColor &color);

} // namespace ChatStyle

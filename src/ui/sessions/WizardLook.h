#pragma once

#include "ui/common/ThemeColors.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The small drawing vocabulary the wizard's steps share: pixel-sized fonts, token colours with
// an opacity, and labels and symbols in a token colour. Colours are read from the current
// scheme when called, so callers re-apply them on a palette change.
namespace WizardLook {

QFont font(const QFont &base, int pixelSize, QFont::Weight weight = QFont::Normal);
QColor color(ColorToken token, qreal opacity = 1.0);
// "rgba(r, g, b, a)" for style sheets.
QString css(const QColor &colour);

// A text label in `token`'s colour (palette and style sheet, so a list's own text colour never
// wins).
QLabel *label(const QString &text, int pixelSize, QFont::Weight weight, ColorToken token, QWidget *parent);
void setLabelColor(QLabel *label, const QColor &colour);
// A symbol `side` pixels square in `token`'s colour.
QLabel *symbol(const QString &name, int side, ColorToken token, QWidget *parent);
void setSymbol(QLabel *label, const QString &name, int side, const QColor &colour);

} // namespace WizardLook

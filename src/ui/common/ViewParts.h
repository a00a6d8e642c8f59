#pragma once

#include "ui/common/ThemeColors.h"

#include <QFont>
#include <QString>

class QColor;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

// Small pieces the screens share: a plain-text label in a token colour, a divider line in the
// separator colour, a sheet header's round close button, and colours written for style sheets.
namespace ViewParts {

QLabel *label(const QString &text, int pixelSize, QFont::Weight weight, ColorToken token, QWidget *parent);
// Gives a label's text `colour`, also inside a list's item widgets (see label()).
void setLabelColour(QLabel *label, const QColor &colour);
QFrame *divider(QWidget *parent);
QToolButton *closeButton(QWidget *parent);
// A push button of the small control size (rows' own actions), never the dialog's default.
QPushButton *smallButton(const QString &text, QWidget *parent);
// A panel header's borderless refresh button ("arrow.clockwise" at 12 pixels).
QToolButton *refreshButton(const QString &toolTip, QWidget *parent);
// A style sheet for a prominent push button: white text on the accent colour, rounded.
QString prominentButtonStyle();
// A list's empty state filling its area: a symbol (`symbolSize` pixels, tertiary colour), a
// title (secondary colour) and a centred, wrapping caption (tertiary colour), 12 pixels apart,
// between flexible space, 24 pixels from the sides. The labels are named "title" and "caption".
QWidget *emptyState(const QString &objectName, const QString &symbol, int symbolSize, const QString &title,
    const QString &caption, QWidget *parent);
// "rgba(r, g, b, a)" with the alpha as 0–255, as style sheets read it; the second form replaces
// the colour's own opacity.
QString styleColor(const QColor &colour);
QString styleColor(QColor colour, qreal opacity);
// `base` at `pixelSize` pixels and `weight`.
QFont font(const QFont &base, int pixelSize, QFont::Weight weight = QFont::Normal);
// A token's colour with `opacity` in place of its own.
QColor color(ColorToken token, qreal opacity);

} // namespace ViewParts

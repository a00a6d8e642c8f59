#pragma once

#include "ui/common/ThemeColors.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// The agent creation wizard's text styles in pixels and the pieces its steps share. Colours are
// read from the current scheme when called, so the steps call them again on a palette change.
namespace AgentWizardLook {

constexpr int kTitle2 = 18;
constexpr int kTitle3 = 15;
constexpr int kCallout = 12;
constexpr int kSubheadline = 12;
constexpr int kCaption = 11;
constexpr int kCaption2 = 10;

// A step's title: bold, second-level title size, centred, plain text (an agent's name is shown
// as typed).
QLabel *title(QWidget *parent);
// A caption in the secondary colour.
QLabel *caption(const QString &text, QWidget *parent);
// Sizes a word-wrapped label to its text: as wide as its longest line needs, at most
// `maxWidth`, and as high as the wrapped text at that width (a centred label in a column
// would otherwise keep the height of its one-line hint).
void fitWrapped(QLabel *label, int maxWidth);
// Fills or clears a button with the accent colour (the prominent style).
void setProminent(QPushButton *button, bool prominent);

} // namespace AgentWizardLook

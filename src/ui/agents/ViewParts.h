#pragma once

#include "ui/common/ThemeColors.h"

#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QToolButton;
class QWidget;

// Small pieces the agents' views and sheets share: a plain-text label in a token colour, a
// divider line and a sheet header's round close button.
namespace ViewParts {

QLabel *label(const QString &text, int pixelSize, QFont::Weight weight, ColorToken token, QWidget *parent);
QFrame *divider(QWidget *parent);
QToolButton *closeButton(QWidget *parent);

} // namespace ViewParts

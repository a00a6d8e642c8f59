#pragma once

#include "ui/common/ThemeColors.h"

#include <QFont>
#include <QString>

class QBoxLayout;
class QPushButton;
class ToneLabel;
class QWidget;

// The onboarding screens' text sizes in pixels and the pieces they share. Colours are tokens,
// read by the widgets when they paint, so a theme switch recolours the screens.
namespace OnboardingLook {

constexpr int kTitle = 22;
constexpr int kTitle2 = 18;
constexpr int kHeadline = 13;
constexpr int kBody = 13;
constexpr int kSubheadline = 12;
constexpr int kCaption = 11;
constexpr int kCaption2 = 10;

// Plain text in a token colour at a pixel size and weight.
ToneLabel *label(const QString &text, ColorToken token, int pixelSize, QFont::Weight weight, QWidget *parent);
// The same, word-wrapped and centred.
ToneLabel *centredLabel(
    const QString &text, ColorToken token, int pixelSize, QFont::Weight weight, QWidget *parent);
// Adds `widget` to `column` centred horizontally.
void addCentred(QBoxLayout *column, QWidget *widget);
// A bordered push button with a symbol before its text; never a default button.
QPushButton *symbolButton(const QString &text, const QString &symbol, QWidget *parent);

} // namespace OnboardingLook

#pragma once

class QWidget;

// Alerts wide enough to read. A QMessageBox takes the width of its title line and lets the
// informative text below wrap at any width its longest unbreakable run allows; in Japanese, where
// a line may break between any two characters, that is one character, so a short title over a
// long explanation came out as a column a few characters wide with its words cut anywhere
// ("くださ" / "い"). The informative text is given a reading width instead.
namespace AlertLayout {

// The least width of an alert's informative text, in pixels: about 26 Japanese characters of
// the alert's font, and the width of a typical desktop alert's text.
inline constexpr int kMinimumTextWidth = 340;

// Applies the width to `widget` when it is a QMessageBox (to its informative text) or the
// informative text of one; anything else is left alone. Run by the application style's polish,
// so it reaches every alert, whoever builds it, before its first show.
void polish(QWidget *widget);

} // namespace AlertLayout

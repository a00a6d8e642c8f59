#pragma once

#include <QColor>
#include <QPalette>

class QEvent;

class QWidget;

enum class ThemeScheme { Dark, Light };

// Every colour the interface uses, by role. Widgets ask for a token, never for a literal
// colour, so that both schemes stay complete and consistent.
enum class ColorToken {
    Window, // window background
    Surface, // text fields, lists
    SurfaceAlt, // side columns, cards, alternate rows
    Control, // buttons, segmented controls
    Text,
    SecondaryText,
    TertiaryText,
    QuaternaryText, // faint outlines of text areas
    Separator,
    Accent, // the palette's highlight
    OnAccent, // text on the accent
    Link,
    Blue,
    Green,
    Yellow,
    Red,
    Orange,
    Purple,
    Indigo,
    Pink,
    Teal,
    Gray,
    Cyan,
    Shadow,
    ToolTip,
    ToolTipText,
    ToastBackground,
    Scrim, // the dimming behind the tutorial's coach marks
};

namespace ThemeColors {

// The token table's entry for `scheme`.
QColor color(ColorToken token, ThemeScheme scheme);

// The scheme of the palette the application currently uses (ours are told apart by their
// window colour), and a token of it.
ThemeScheme currentScheme();
QColor current(ColorToken token);

// Whether `event`, seen in a widget's changeEvent(), can mean a new scheme. A new application
// palette reaches widgets as a PaletteChange (Qt delivers ApplicationPaletteChange to the
// application object, not to each widget's changeEvent()), so widgets that set their own token
// colours re-apply them on either. Re-applying sets an equal palette, which Qt ignores, so this
// does not loop.
bool isPaletteChange(const QEvent *event);
// Whether `widget` should restyle itself for `event`: a palette change (as above) that finds
// the application on another scheme than the one the widget last restyled for. A widget whose
// restyling sets its own palette or style sheet gets PaletteChange again from that; this
// answers false then, so the restyling runs once per scheme switch instead of recursing.
bool isSchemeChange(QWidget *widget, const QEvent *event);

// The whole-application palette of a scheme, built from the token table.
QPalette palette(ThemeScheme scheme);

// Dark when the palette's window colour is darker than its middle lightness.
ThemeScheme judge(const QPalette &palette);

} // namespace ThemeColors

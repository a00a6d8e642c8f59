/*
 * Maps each ColorToken to a dark and a light RGBA value from one static table. It decides the
 * current scheme from the lightness of the application palette's window colour, so our two
 * palettes map back to their own schemes. It also builds a whole QPalette from the tokens.
 * isSchemeChange records on each widget the scheme it last restyled for, so repeated palette
 * changes within one scheme answer false.
 */
#include "ui/common/ThemeColors.h"

#include <QVariant>
#include <QWidget>

#include <QEvent>
#include <QGuiApplication>

namespace {

// One table row: a token with its colour in each scheme.
struct TokenRow
{
    ColorToken token;
    QRgb dark;
    QRgb light;
};

// The one colour table of the application. Alpha is part of a colour where a token is meant to
// lie over another surface.
constexpr TokenRow kTable[] = {
    {ColorToken::Window, qRgb(0x1e, 0x1f, 0x22), qRgb(0xf5, 0xf5, 0xf7)},
    {ColorToken::Surface, qRgb(0x2b, 0x2d, 0x31), qRgb(0xff, 0xff, 0xff)},
    {ColorToken::SurfaceAlt, qRgb(0x25, 0x27, 0x2b), qRgb(0xec, 0xec, 0xf0)},
    {ColorToken::Control, qRgb(0x38, 0x3a, 0x40), qRgb(0xe4, 0xe4, 0xe9)},
    {ColorToken::Text, qRgb(0xe8, 0xe8, 0xea), qRgb(0x1d, 0x1d, 0x1f)},
    {ColorToken::SecondaryText, qRgb(0xa8, 0xab, 0xb2), qRgb(0x5f, 0x63, 0x68)},
    {ColorToken::TertiaryText, qRgb(0x74, 0x77, 0x7f), qRgb(0x8e, 0x91, 0x96)},
    {ColorToken::QuaternaryText, qRgb(0x52, 0x55, 0x5c), qRgb(0xc1, 0xc3, 0xc7)},
    {ColorToken::Separator, qRgb(0x3f, 0x41, 0x47), qRgb(0xd2, 0xd2, 0xd7)},
    {ColorToken::Accent, qRgb(0x4c, 0x8d, 0xff), qRgb(0x0a, 0x64, 0xd6)},
    {ColorToken::OnAccent, qRgb(0xff, 0xff, 0xff), qRgb(0xff, 0xff, 0xff)},
    {ColorToken::Link, qRgb(0x6e, 0xa8, 0xff), qRgb(0x0a, 0x64, 0xd6)},
    {ColorToken::Blue, qRgb(0x4c, 0x8d, 0xff), qRgb(0x0a, 0x64, 0xd6)},
    {ColorToken::Green, qRgb(0x3f, 0xb9, 0x50), qRgb(0x1a, 0x7f, 0x37)},
    {ColorToken::Yellow, qRgb(0xe3, 0xb3, 0x41), qRgb(0x9a, 0x67, 0x00)},
    {ColorToken::Red, qRgb(0xf8, 0x51, 0x49), qRgb(0xcf, 0x22, 0x2e)},
    {ColorToken::Orange, qRgb(0xf0, 0x88, 0x3e), qRgb(0xbc, 0x4c, 0x00)},
    {ColorToken::Purple, qRgb(0xa3, 0x71, 0xf7), qRgb(0x82, 0x50, 0xdf)},
    {ColorToken::Indigo, qRgb(0x7d, 0x7a, 0xff), qRgb(0x58, 0x56, 0xd6)},
    {ColorToken::Pink, qRgb(0xff, 0x6b, 0x9a), qRgb(0xd0, 0x2f, 0x6a)},
    {ColorToken::Teal, qRgb(0x4f, 0xc3, 0xc8), qRgb(0x12, 0x82, 0x8a)},
    {ColorToken::Gray, qRgb(0x8b, 0x8e, 0x95), qRgb(0x6e, 0x77, 0x81)},
    {ColorToken::Cyan, qRgb(0x39, 0xc5, 0xcf), qRgb(0x0a, 0x8e, 0xa0)},
    {ColorToken::Shadow, qRgba(0, 0, 0, 0x26), qRgba(0, 0, 0, 0x26)},
    {ColorToken::ToolTip, qRgb(0x38, 0x3a, 0x40), qRgb(0xff, 0xff, 0xff)},
    {ColorToken::ToolTipText, qRgb(0xe8, 0xe8, 0xea), qRgb(0x1d, 0x1d, 0x1f)},
    {ColorToken::ToastBackground, qRgba(0x38, 0x3a, 0x40, 0xeb), qRgba(0xff, 0xff, 0xff, 0xeb)},
    {ColorToken::Scrim, qRgba(0, 0, 0, 0x8c), qRgba(0, 0, 0, 0x8c)},
};

} // namespace

namespace ThemeColors {

// A linear search over 28 rows, one for each enumerator, which is fine for a short table.
QColor color(ColorToken token, ThemeScheme scheme)
{
    for (const TokenRow &row : kTable) {
        if (row.token == token)
            return QColor::fromRgba(scheme == ThemeScheme::Dark ? row.dark : row.light);
    }
    // A token added to the enum without a table row would reach this.
    Q_UNREACHABLE();
    return {};
}

ThemeScheme judge(const QPalette &palette)
{
    // Lightness runs from 0 to 255; our dark window, 0x1e1f22, gives (34 + 30) / 2 = 32, so Dark,
    // and the light one gives 246, so Light.
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128 ? ThemeScheme::Dark
                                                                               : ThemeScheme::Light;
}

ThemeScheme currentScheme()
{
    // This reads whatever palette the application currently has, so it reflects the last palette
    // that was set.
    return judge(QGuiApplication::palette());
}

bool isPaletteChange(const QEvent *event)
{
    return event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange;
}

bool isSchemeChange(QWidget *widget, const QEvent *event)
{
    if (!isPaletteChange(event))
        return false;
    // The scheme is stored on the widget as an int in this dynamic property.
    static const char *const kRestyledFor = "colloquin.restyledForScheme";
    const int scheme = int(currentScheme());
    const QVariant restyledFor = widget->property(kRestyledFor);
    // A widget without the property always answers true on its first palette change.
    if (restyledFor.isValid() && restyledFor.toInt() == scheme)
        return false;
    // This is recorded before returning, so the PaletteChange the restyling itself causes finds
    // the same scheme and answers false.
    widget->setProperty(kRestyledFor, scheme);
    return true;
}

QColor current(ColorToken token)
{
    // The scheme is looked up again on each call rather than cached.
    return color(token, currentScheme());
}

QPalette palette(ThemeScheme scheme)
{
    const auto c = [scheme](ColorToken token) { return color(token, scheme); };
    QPalette p;
    const QColor text = c(ColorToken::Text);
    const QColor control = c(ColorToken::Control);
    p.setColor(QPalette::Window, c(ColorToken::Window));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, c(ColorToken::Surface));
    p.setColor(QPalette::AlternateBase, c(ColorToken::SurfaceAlt));
    p.setColor(QPalette::ToolTipBase, c(ColorToken::ToolTip));
    p.setColor(QPalette::ToolTipText, c(ColorToken::ToolTipText));
    p.setColor(QPalette::PlaceholderText, c(ColorToken::TertiaryText));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, control);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, c(ColorToken::Red));
    p.setColor(QPalette::Highlight, c(ColorToken::Accent));
    p.setColor(QPalette::HighlightedText, c(ColorToken::OnAccent));
    p.setColor(QPalette::Link, c(ColorToken::Link));
    p.setColor(QPalette::LinkVisited, c(ColorToken::Purple));
    // The bevel roles Fusion draws frames and handles with.
    p.setColor(QPalette::Light, control.lighter(scheme == ThemeScheme::Dark ? 130 : 105));
    p.setColor(QPalette::Midlight, control.lighter(scheme == ThemeScheme::Dark ? 115 : 102));
    p.setColor(QPalette::Mid, c(ColorToken::Separator));
    // darker(130) divides the value by 1.3, deepening the separator colour for the darkest bevel.
    p.setColor(QPalette::Dark, c(ColorToken::Separator).darker(scheme == ThemeScheme::Dark ? 130 : 115));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    const QColor disabledText = c(ColorToken::TertiaryText);
    // Disabled text in every text role uses the tertiary text colour.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    // A disabled selection is shown in gray rather than the accent.
    p.setColor(QPalette::Disabled, QPalette::Highlight, c(ColorToken::Gray));
    return p;
}

} // namespace ThemeColors

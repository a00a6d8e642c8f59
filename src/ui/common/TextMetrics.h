#pragma once

#include <QFont>
#include <QString>

// Measures that follow the fonts a text is really drawn with. QFontMetrics describes the one
// font it is given, but characters that font lacks (Japanese in a Latin interface font) are drawn
// in a fallback font whose glyphs reach higher and lower: a box as tall as the first font's
// height cuts their bottoms off.
namespace TextMetrics {

// The height of one line of `text` in `font`, fallback fonts included; never less than the
// font's own height (which is what an empty text gives).
int lineHeight(const QString &text, const QFont &font);

// The advance of `text` rounded up to whole pixels: a box this wide holds it without eliding,
// where QFontMetrics::horizontalAdvance, rounded to nearest, can fall a fraction short.
int advance(const QString &text, const QFont &font);

} // namespace TextMetrics

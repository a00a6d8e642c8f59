#pragma once

#include <QString>

// The rule of the settings screens' number fields.
namespace NumericText {

// Every decimal digit of `text` as its ASCII digit (full-width and other scripts' digits
// included), in order; every other character, other numerals such as "½" too, is dropped.
QString asciiDigits(const QString &text);

} // namespace NumericText

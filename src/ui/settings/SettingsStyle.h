#pragma once

// Sizes shared by the settings window's tabs, in pixels.
namespace SettingsStyle {

inline constexpr int kCaptionPixelSize = 11; // notes, units, status texts
inline constexpr int kCaption2PixelSize = 10; // the defaults note
inline constexpr int kNumberFieldWidth = 100;
inline constexpr int kHeaderSpacing = 6; // between a section title and its help button

} // namespace SettingsStyle

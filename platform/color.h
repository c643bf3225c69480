// Canvas colours: explicit colours hold red in the low byte, then green, then blue,
// with 0 in the high byte; system colours have 0xFF in the high byte and the system
// colour index in the low byte.
// Backends implement: nothing; neutral, header only.
#pragma once

#include <cstdint>

namespace plat {

using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clBlue = 0xFF0000;          // pure blue: red 0, green 0, blue 255
inline constexpr TColor clInfoBk = 0xFF000018;      // system colour 24, tooltip background
inline constexpr TColor clInfoText = 0xFF000017;    // system colour 23, tooltip text
inline constexpr TColor clBtnFace = 0xFF00000F;     // system colour 15
inline constexpr TColor clWindowText = 0xFF000008;  // system colour 8

}  // namespace plat

// The adapter's 8 x 8 character font in code page 437: 256 glyphs of 8 rows, each row a
// byte from the top, the leftmost pixel in bit 7. The build makes it from a console font
// package (see CMakeLists.txt).
#pragma once

#include <array>
#include <cstdint>

namespace pc {

constexpr int glyph_rows = 8;
constexpr int glyph_columns = 8;
constexpr int font_glyphs = 256;
constexpr int font_bytes = font_glyphs * glyph_rows;

extern const std::array<uint8_t, font_bytes> font_8x8;

}  // namespace pc

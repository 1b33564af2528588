// PC screen fonts, version 1, as the Linux console font packages ship them:
//   bytes 0 and 1  the magic 0x36 0x04
//   byte 2         the mode: bit 0 set for 512 glyphs, else 256; higher bits tell of a
//                  Unicode table after the glyphs, which the adapter has no use for
//   byte 3         the glyph height: rows of one byte, 8 pixels wide
//   then the glyphs, each its rows from the top, the leftmost pixel in bit 7.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pc {

struct PsfFont {
    int height = 0;
    int count = 0;
    std::vector<uint8_t> glyphs;  // count * height bytes

    std::span<const uint8_t> glyph(int index) const {
        return std::span(glyphs).subspan(static_cast<size_t>(index) * height, height);
    }
};

// The font in `file`, or nothing when `file` does not hold a whole one.
std::optional<PsfFont> read_psf(std::span<const uint8_t> file);

}  // namespace pc

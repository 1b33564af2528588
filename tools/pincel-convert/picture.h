// The pictures that pincel-convert passes from the PNG reader to the writers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace convert {

// What the tool reports to its user and ends with.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Eight-bit red, green, blue, alpha, row after row from the top.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // 4 bytes per pixel
};

// A pixel counts as transparent below half opacity: colour 0 has no partial transparency.
inline bool transparent(const Rgba &pic, size_t i) {
    return pic.pixels[4 * i + 3] < 128;
}

// One palette index per pixel, with the palette's 8-bit colours.
struct Indexed {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 768> palette{};  // r, g, b of entries 0 to 255; unused entries 0
    int colours = 0;                     // entries in use
    bool exact = false;                  // the picture's own colours, not quantised
    int quality = 100;                   // libimagequant's 0 to 100 when quantised
};

Rgba read_png(const std::string &path);

// `width` x `height`, resampled with a tent filter over premultiplied colours.
Rgba scale(const Rgba &pic, int width, int height);

// The picture centred on a transparent `width` x `height` canvas (odd spare goes right, down).
Rgba pad(const Rgba &pic, int width, int height);

// Who may use palette entry 0, the colour that image blocks and sprites leave undrawn.
enum class Zero {
    any,        // full screens: any colour, unless the picture has transparent pixels
    preferred,  // image blocks: transparent pixels or black, unless 256 exact colours need it
    reserved,   // sprite frames: transparent pixels or black, always
};

// Transparent pixels become index 0 (black). Up to 256 colours are kept exactly (255 when
// entry 0 is held back); more are quantised.
Indexed index_colours(const Rgba &pic, Zero zero, float dither);

// The 6-bit r, g, b of 256 DAC entries, as the library's palettes hold them.
using Palette6 = std::array<uint8_t, 768>;

// Every pixel as the nearest entry of `palette`, dithered by `dither`: the picture drawn
// with colours another file sets. Transparent pixels become index 0, and when `zero` holds
// entry 0 back (or the picture has transparent pixels) no opaque pixel takes it.
Indexed index_to_palette(const Rgba &pic, Zero zero, float dither, const Palette6 &palette);

// The library's file formats.
enum class Format { pcx, raw, pic, cel, spr };

// A picture in one of the library's formats as its loaders read it: the pixels, and the
// 6-bit palette widened to 8 bits. Raw screens and sprite frames hold no palette and need
// `palette`; given for the others, it replaces their own.
Indexed read_library_file(const std::string &path, Format format,
                          const std::optional<Palette6> &palette);

// A .pal file, or with `pcx` the palette of a PCX file, as the library's loaders read them.
Palette6 read_palette(const std::string &path, bool pcx);

}  // namespace convert

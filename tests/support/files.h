// Files of each kind the library reads, built by named fields: raw screens, palettes, PIC
// files with and without their header, cel files, sprite frame files, PCX files and PCX
// headers alone. A file built with no field named is a whole, valid one; cut() and the
// fields that give the bytes as they are make the damaged ones.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Inline, so that a test can take these names alone: using namespace testing_support::files.
namespace testing_support {
inline namespace files {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes &b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void append(Bytes &to, const Bytes &b) {
    to.insert(to.end(), b.begin(), b.end());
}

// `length` bytes: `b` cut there, or followed by `value` up to there.
inline Bytes fitted(Bytes b, size_t length, uint8_t value) {
    b.resize(length, value);
    return b;
}

inline Bytes cut(Bytes b, size_t n) {
    b.resize(std::min(n, b.size()));
    return b;
}

// 768 palette bytes: `given`, and i % 64 for each byte i it lacks.
inline Bytes palette_or_default(const Bytes &given) {
    Bytes p(768);
    for (size_t i = 0; i < p.size(); ++i) {
        p[i] = i < given.size() ? given[i] : static_cast<uint8_t>(i % 64);
    }
    return p;
}

// A raw screen file: `pixels` in page order, then `colour`, `length` bytes in all.
struct RawFile {
    Bytes pixels = {};
    uint8_t colour = 3;
    size_t length = 64000;
};

inline Bytes raw_file(const RawFile &f) {
    return fitted(f.pixels, f.length, f.colour);
}

// A palette file: 6-bit red, green and blue values, `length` bytes in all.
struct PalFile {
    Bytes palette = {};  // the bytes it lacks: i % 64
    size_t length = 768;
};

inline Bytes pal_file(const PalFile &f) {
    return fitted(palette_or_default(f.palette), f.length, 0);
}

// A PIC file: the 32-byte header (unless `with_head` is false), the 6-bit palette, a page
// of pixels; the whole cut or padded with `colour` to `length` when that is named.
struct PicFile {
    bool with_head = true;
    Bytes head = {};     // the bytes it lacks: 0
    Bytes palette = {};  // the bytes it lacks: i % 64
    Bytes pixels = {};   // the pixels it lacks: `colour`
    uint8_t colour = 3;
    std::optional<size_t> length = {};
};

inline Bytes pic_file(const PicFile &f) {
    Bytes b = f.with_head ? fitted(f.head, 32, 0) : Bytes{};
    append(b, palette_or_default(f.palette));
    append(b, fitted(f.pixels, 64000, f.colour));
    return f.length ? fitted(b, *f.length, f.colour) : b;
}

// A cel file: the 32-byte head by its fields, the 6-bit palette, then the pixels.
// cel_file({.width = 3, .height = 2, .pixels = Bytes{...}}).
struct CelFile {
    uint16_t width = 1, height = 1;
    uint16_t magic = 0x9119;
    uint16_t horiz = 0, vert = 0;
    uint8_t bpp = 8;
    uint8_t compresion = 0;
    int32_t size = 0;
    uint8_t reservado = 0;  // each of the 16 reserved bytes
    Bytes palette = {};     // the bytes it lacks: i % 64
    // The bytes after the palette as they are, fewer than width x height for a file that
    // ends early; none named: width x height of `colour`.
    std::optional<Bytes> pixels = {};
    uint8_t colour = 9;
};

inline Bytes cel_file(const CelFile &f) {
    Bytes b(32, f.reservado);
    put16(b, 0, f.magic);
    put16(b, 2, f.width);
    put16(b, 4, f.height);
    put16(b, 6, f.horiz);
    put16(b, 8, f.vert);
    b[10] = f.bpp;
    b[11] = f.compresion;
    put16(b, 12, f.size & 0xFFFF);
    put16(b, 14, f.size >> 16);
    append(b, palette_or_default(f.palette));
    append(b, f.pixels ? *f.pixels : Bytes(size_t{f.width} * f.height, f.colour));
    return b;
}

// A sprite frame file, which is also a sprite frame block: the two head bytes, the pixels.
struct SprFile {
    uint8_t ancho = 1, alto = 1;
    // The bytes after the head as they are; none named: ancho x alto of `colour`.
    std::optional<Bytes> pixels = {};
    uint8_t colour = 5;
};

inline Bytes spr_file(const SprFile &f) {
    Bytes b{f.ancho, f.alto};
    append(b, f.pixels ? *f.pixels : Bytes(size_t{f.ancho} * f.alto, f.colour));
    return b;
}

// The fields of a PCX header, a 256-colour picture's unless named otherwise:
// pcx_head({.ancho = 3, .alto = 2, .bytes_por_linea = 4}). xmax and ymax are counted from
// the minimum, so a width of 0 gives xmax one below xmin.
struct PcxHead {
    int ancho = 1, alto = 1;
    int xmin = 0, ymin = 0;
    uint8_t fabricante = 10;  // ZSoft
    uint8_t version = 5;      // 3.0, with a 256-colour palette after the pixels
    uint8_t compresion = 1;   // run-length coded
    uint8_t bpp = 8;
    uint8_t planos = 1;
    int bytes_por_linea = 0;
    int dpi = 0;          // both ways
    int tipo_paleta = 0;  // 1: colour
};

inline Bytes pcx_head(const PcxHead &h) {
    Bytes b(128, 0);
    b[0] = h.fabricante;
    b[1] = h.version;
    b[2] = h.compresion;
    b[3] = h.bpp;
    put16(b, 4, h.xmin);
    put16(b, 6, h.ymin);
    put16(b, 8, h.xmin + h.ancho - 1);
    put16(b, 10, h.ymin + h.alto - 1);
    put16(b, 12, h.dpi);
    put16(b, 14, h.dpi);
    b[65] = h.planos;
    put16(b, 66, h.bytes_por_linea);
    put16(b, 68, h.tipo_paleta);
    return b;
}

// A whole PCX file as a writer makes it: the header, each scan line run-length coded on
// its own (runs of up to 63, a lone byte below 0xC0 as itself) and padded with 0s, the
// separator 12 and the palette in 8 bits, v << 2 | v >> 4.
// pcx_file({.ancho = 3, .alto = 2, .pixels = Bytes{...}}).
struct PcxFile {
    int ancho = 1, alto = 1;
    Bytes pixels = {};  // row by row; the pixels it lacks: `colour`
    uint8_t colour = 7;
    Bytes palette = {};  // 6-bit; the bytes it lacks: i % 64
    // The header's scan line length, ancho rounded up to even when none is named. Lines
    // are written as the format reads them: max(bytes_por_linea, ancho) bytes long.
    std::optional<int> bytes_por_linea = {};
    PcxHead head = {};  // the header's other fields
};

inline Bytes pcx_file(const PcxFile &f) {
    PcxHead h = f.head;
    h.ancho = f.ancho;
    h.alto = f.alto;
    h.bytes_por_linea = f.bytes_por_linea ? *f.bytes_por_linea : f.ancho + (f.ancho & 1);
    Bytes b = pcx_head(h);
    const Bytes pixels =
        fitted(f.pixels, size_t(std::max(f.ancho, 0)) * std::max(f.alto, 0), f.colour);
    const int16_t in_header = static_cast<int16_t>(h.bytes_por_linea);
    const size_t line = f.ancho <= 0 ? 0 : std::max<int>(in_header, f.ancho);
    for (int y = 0; y < f.alto; ++y) {
        Bytes l(line, 0);
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * f.ancho,
                    std::min<size_t>(f.ancho, line), l.begin());
        for (size_t i = 0, run = 1; i < l.size(); i += run) {
            for (run = 1; i + run < l.size() && run < 63 && l[i + run] == l[i];) ++run;
            if (run > 1 || l[i] >= 0xC0) b.push_back(static_cast<uint8_t>(0xC0 | run));
            b.push_back(l[i]);
        }
    }
    b.push_back(12);
    for (uint8_t v : palette_or_default(f.palette))
        b.push_back(static_cast<uint8_t>(v << 2 | v >> 4));
    return b;
}

}  // namespace files
}  // namespace testing_support

// Small files of each kind the library reads, whole or damaged on purpose, for the tests:
// PCX headers with named fields, whole PCX, cel and sprite frame files, files of a size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Inline, so that a test can take these names alone: using namespace testing_support::files.
namespace testing_support {
inline namespace files {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes &b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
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

// A whole PCX file: header, `ancho` x `alto` pixels of colour 7 (runs of up to 63), the
// separator and a palette of 8-bit values 4 * (i % 64).
inline Bytes pcx_file(uint16_t ancho, uint16_t alto) {
    Bytes f = pcx_head({.ancho = ancho, .alto = alto, .bytes_por_linea = ancho});
    for (uint32_t left = uint32_t{ancho} * alto; left > 0;) {
        uint32_t n = left < 63 ? left : 63;
        f.push_back(static_cast<uint8_t>(0xC0 | n));
        f.push_back(7);
        left -= n;
    }
    f.push_back(12);
    for (int i = 0; i < 768; ++i) f.push_back(static_cast<uint8_t>(4 * (i % 64)));
    return f;
}

// A cel file: the 32-byte head, a palette of i % 64, and `supplied` pixels of colour 9.
inline Bytes cel_file(uint16_t width, uint16_t height, size_t supplied) {
    Bytes f(32, 0);
    put16(f, 0, 0x9119);
    put16(f, 2, width);
    put16(f, 4, height);
    f[10] = 8;
    for (int i = 0; i < 768; ++i) f.push_back(static_cast<uint8_t>(i % 64));
    f.insert(f.end(), supplied, 9);
    return f;
}

// A sprite frame file: the two head bytes and `supplied` pixels of colour 5.
inline Bytes spr_file(uint8_t ancho, uint8_t alto, size_t supplied) {
    Bytes f(2 + supplied, 5);
    f[0] = ancho;
    f[1] = alto;
    return f;
}

inline Bytes sized(size_t n, uint8_t value = 3) {
    return Bytes(n, value);
}

inline Bytes cut(Bytes b, size_t n) {
    b.resize(n < b.size() ? n : b.size());
    return b;
}

}  // namespace files
}  // namespace testing_support

// Small files of each kind, whole or damaged on purpose, for the tests that feed loaders
// hostile input.
#pragma once

#include <cstdint>
#include <vector>

namespace pincel_fuzz {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes &b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A 128-byte PCX header for 8 bits in one plane, xmin = ymin = 0.
inline Bytes pcx_head(uint16_t xmax, uint16_t ymax, uint16_t bytes_por_linea) {
    Bytes h(128, 0);
    h[0] = 10;  // Fabricante
    h[1] = 5;   // Version
    h[2] = 1;   // Compresion
    h[3] = 8;   // BPP
    put16(h, 8, xmax);
    put16(h, 10, ymax);
    h[65] = 1;  // Numero_planos
    put16(h, 66, bytes_por_linea);
    return h;
}

// A whole PCX file: header, `ancho` x `alto` pixels of colour 7 (runs of up to 63), the
// separator and a palette of 8-bit values 4 * (i % 64).
inline Bytes pcx_file(uint16_t ancho, uint16_t alto) {
    Bytes f = pcx_head(static_cast<uint16_t>(ancho - 1), static_cast<uint16_t>(alto - 1), ancho);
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

}  // namespace pincel_fuzz

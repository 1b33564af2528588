// A 256-colour PCX file read one byte at a time with no shortcut, apart from the library's
// loaders, for the tests and the fuzz targets to hold them to. Runs carry on across scan
// lines of max(bytes per line, width) bytes, of which the first `ancho` are kept; reading
// stops after the packet that completes the last line; a missing byte reads as -1 (a run of
// 63, of colour 255); then the separator byte, and 768 palette bytes shifted right by two
// with their sign. A picture without columns or rows reads no packet at all.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

struct PcxReading {
    int16_t result = 0;  // 1; -1 not an 8-bit, one-plane ZSoft file; -2 larger than a page
    int ancho = 0, alto = 0;
    std::vector<uint8_t> pixels;  // ancho x alto, row by row
    std::vector<int8_t> palette;  // 768 6-bit values
    size_t end = 0;               // where the packets end: the separator's offset
};

inline PcxReading read_pcx_reference(const uint8_t *data, size_t size) {
    size_t at = 0;
    auto get = [&]() -> int { return at < size ? data[at++] : -1; };
    uint8_t head[128];
    for (uint8_t &b : head) b = static_cast<uint8_t>(std::max(get(), 0));
    auto le16 = [&](int o) { return static_cast<int16_t>(head[o] | head[o + 1] << 8); };
    PcxReading d;
    if (head[0] != 10 || head[65] != 1 || head[3] != 8) {
        d.result = -1;
        return d;
    }
    d.ancho = static_cast<uint16_t>(le16(8) - le16(4) + 1);
    d.alto = static_cast<uint16_t>(le16(10) - le16(6) + 1);
    if (d.ancho > 320 || d.alto > 200) {
        d.result = -2;
        return d;
    }
    const int linea = d.ancho == 0 ? 0 : std::max<int>(le16(66), d.ancho);
    d.pixels.assign(static_cast<size_t>(d.ancho) * d.alto, 0);
    int x = 0, y = 0;
    auto emit = [&](int v) {
        if (x < d.ancho) d.pixels[static_cast<size_t>(y) * d.ancho + x] = static_cast<uint8_t>(v);
        if (++x == linea) x = 0, ++y;
    };
    while (linea > 0 && y < d.alto) {
        const int b = get();
        if ((b & 0xC0) == 0xC0) {
            const int v = get();
            for (int n = b & 0x3F; n > 0 && y < d.alto; --n) emit(v);
        } else {
            emit(b);
        }
    }
    d.end = at;
    (void)get();
    for (int i = 0; i < 768; ++i) d.palette.push_back(static_cast<int8_t>(get() >> 2));
    d.result = 1;
    return d;
}

}  // namespace testing_support

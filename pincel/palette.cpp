// The DAC colour registers: single entries, whole palettes, fades, rotation, palette files.
#include <cstring>

#include "internal.h"
#include "pc.h"
#include "pincel.h"

using namespace pincel;

namespace {

constexpr uint16_t dac_read_index = 0x3C7;
constexpr uint16_t dac_write_index = 0x3C8;
constexpr uint16_t dac_data = 0x3C9;
constexpr int palette_bytes = 768;
constexpr int fade_steps = 64;  // one more than any in-range component needs

// Each step moves every byte of `pal` by at most one, waits for a retrace, then writes
// the whole palette.
template <class Step>
void fade(int8_t *pal, Step step) {
    for (int k = 0; k < fade_steps; ++k) {
        for (int i = 0; i < palette_bytes; ++i) step(pal[i], i);
        WaitRetrace();
        SetPal(pal);
    }
}

}  // namespace

void SetColor(uint8_t color, int8_t r, int8_t g, int8_t b) {
    pc_outb(dac_write_index, color);
    pc_outb(dac_data, static_cast<uint8_t>(r));
    pc_outb(dac_data, static_cast<uint8_t>(g));
    pc_outb(dac_data, static_cast<uint8_t>(b));
}

void GetColor(uint8_t color, int8_t *r, int8_t *g, int8_t *b) {
    pc_outb(dac_read_index, color);
    *r = static_cast<int8_t>(pc_inb(dac_data));
    *g = static_cast<int8_t>(pc_inb(dac_data));
    *b = static_cast<int8_t>(pc_inb(dac_data));
}

void SetPal(const int8_t *pal) {
    for (int n = 0; n < 256; ++n) SetColor(n, pal[3 * n], pal[3 * n + 1], pal[3 * n + 2]);
}

void GetPal(int8_t *pal) {
    for (int n = 0; n < 256; ++n) GetColor(n, &pal[3 * n], &pal[3 * n + 1], &pal[3 * n + 2]);
}

void DelPal(uint8_t color) {
    int8_t c = static_cast<int8_t>(color);
    for (int n = 0; n < 256; ++n) SetColor(n, c, c, c);
}

void FadeOut(void) {
    int8_t pal[palette_bytes];
    GetPal(pal);
    fade(pal, [](int8_t &b, int) {
        if (b > 0) --b;
    });
}

void FadeIn(const int8_t *paleta) {
    int8_t pal[palette_bytes] = {};
    fade(pal, [paleta](int8_t &b, int i) {
        if (b < paleta[i]) ++b;
    });
}

void FadeWhite(void) {
    int8_t pal[palette_bytes];
    GetPal(pal);
    fade(pal, [](int8_t &b, int) {
        if (b < 63) ++b;
    });
}

// Every colour in the range moves one entry from `first` towards `last`; the colour at
// `last` wraps round to `first`.
void RotatePal(int8_t *pal, int16_t first, int16_t last) {
    if (first < 0 || first > 255 || last < 0 || last > 255 || first == last) return;
    int8_t saved[3];
    std::memcpy(saved, pal + 3 * last, 3);
    if (first < last) {
        std::memmove(pal + 3 * (first + 1), pal + 3 * first, 3 * (last - first));
    } else {
        std::memmove(pal + 3 * last, pal + 3 * (last + 1), 3 * (first - last));
    }
    std::memcpy(pal + 3 * first, saved, 3);
}

int16_t LoadPal(const char *filename, int8_t *pal) {
    FILE *f;
    int16_t r = open_of_length(filename, palette_bytes, &f);
    if (r != loaded) return r;
    (void)std::fread(pal, 1, palette_bytes, f);
    std::fclose(f);
    return loaded;
}

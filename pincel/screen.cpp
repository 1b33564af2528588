// Screen, virtual pages, the vertical retrace and raw screen files.
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "pc.h"
#include "pincel.h"

using namespace pincel;

unsigned char *DIR_VGA = pc_vga_memory;

namespace {
constexpr uint8_t bios_set_mode = 0x00;
constexpr uint16_t input_status = 0x3DA;
constexpr uint8_t vertical_retrace = 0x08;
}  // namespace

void SetMode(uint8_t mode) {
    pc_int10(bios_set_mode, mode);
}

// The offset test is the only check: x still wraps onto the neighbouring row.
void PutPixel(int16_t x, int16_t y, uint8_t color, unsigned char *where) {
    int32_t o = page_offset(x, y);
    if (on_page(o)) where[o] = color;
}

uint8_t GetPixel(int16_t x, int16_t y, const unsigned char *where) {
    int32_t o = page_offset(x, y);
    return on_page(o) ? where[o] : 0;
}

void Cls(uint8_t color, unsigned char *where) {
    std::memset(where, color, page_size);
}

t_pvirtual SetPVirtual(t_pvirtual *pv) {
    *pv = static_cast<t_pvirtual>(std::calloc(page_size, 1));
    return *pv;
}

void FreePVirtual(t_pvirtual *pv) {
    std::free(*pv);
    *pv = nullptr;
}

// A move, not a copy, so that Flip(DIR_VGA) is harmless too.
void Flip(const unsigned char *source) {
    std::memmove(DIR_VGA, source, page_size);
}

void FlipTo(const unsigned char *source, unsigned char *where) {
    std::memmove(where, source, page_size);
}

// Returns when a retrace ends, at the start of the next displayed frame.
void WaitRetrace(void) {
    while (!(pc_inb(input_status) & vertical_retrace)) {
    }
    while (pc_inb(input_status) & vertical_retrace) {
    }
}

void WaitRetraceN(int16_t n) {
    for (int16_t i = 0; i < n; ++i) WaitRetrace();
}

int32_t filesize(FILE *f) {
    int32_t pos_actual = static_cast<int32_t>(std::ftell(f));
    std::fseek(f, 0, SEEK_END);
    int32_t longitud = static_cast<int32_t>(std::ftell(f));
    std::fseek(f, pos_actual, SEEK_SET);
    return longitud;
}

int16_t pincel::open_of_length(const char *filename, int32_t length, FILE **f) {
    *f = std::fopen(filename, "rb");
    if (!*f) return not_opened;
    if (filesize(*f) != length) {
        std::fclose(*f);
        *f = nullptr;
        return wrong_length;
    }
    return loaded;
}

int16_t LoadRaw(const char *filename, unsigned char *where) {
    FILE *f;
    int16_t r = open_of_length(filename, page_size, &f);
    if (r != loaded) return r;
    (void)std::fread(where, 1, page_size, f);
    std::fclose(f);
    return loaded;
}

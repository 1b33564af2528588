// What the library's sources share and the header does not show.
#pragma once

#include <cstdint>
#include <cstdio>

namespace pincel {

constexpr int32_t page_width = 320;
constexpr int32_t page_height = 200;
constexpr int32_t page_size = page_width * page_height;

// Load results.
enum : int16_t {
    loaded = 1,
    not_opened = 0,
    wrong_length = -1,     // raw, palette and PIC files
    not_pcx = -1,          // PCX: not a 256-colour ZSoft file
    pcx_too_large = -2,    // PCX: wider than 320 or higher than 200
    pcx_no_memory = -3,    // PCX: no memory for the image block
    cel_no_memory = -1,    // cel: no memory for the image block
    not_cel = -2,          // cel: wrong magic number
    sprite_no_memory = -1  // sprite frame: no memory for the block
};

// Page offset of (x, y), without a multiplication: y * 256 + y * 64 + x.
inline int32_t page_offset(int32_t x, int32_t y) {
    return (y << 8) + (y << 6) + x;
}

// Whether `offset` lies within a page: one unsigned comparison.
inline bool on_page(int32_t offset) {
    return static_cast<uint32_t>(offset) < static_cast<uint32_t>(page_size);
}

// Draws an `ancho` x `alto` block of `pixels`, row by row, at (x, y) with colour 0
// transparent, addressed as PutPixel addresses: a pixel past the right edge lands on the
// next row, one whose offset falls outside the page is dropped. Image blocks and sprite
// frames are drawn by it.
void put_transparent(int32_t x, int32_t y, int32_t ancho, int32_t alto, const unsigned char *pixels,
                     unsigned char *where);

// Opens `filename` ("rb") and tests its length: `loaded` with *f open, else `not_opened`,
// or `wrong_length` with the file closed again.
int16_t open_of_length(const char *filename, int32_t length, FILE **f);

// Runs `decode` on `filename` opened "rb" and closes it again: `not_opened` if it won't open.
template <class Decode>
int16_t with_file(const char *filename, Decode decode) {
    FILE *f = std::fopen(filename, "rb");
    if (!f) return not_opened;
    int16_t r = decode(f);
    std::fclose(f);
    return r;
}

// How PCX packets are decoded: with vector instructions where the processor has them
// (AVX2 on x86-64), else 8 bytes at a time in plain integers. The loaders take the vectors
// when they can; the tests hold both to the same pixels.
enum class PcxDecoder { portable, vectors };

// Makes the PCX loaders decode with `decoder` from now on; false, and nothing changed,
// where this machine has no such decoder.
bool use_pcx_decoder(PcxDecoder decoder);

// Decoders behind the PIC, cel and sprite frame loaders: they read an open stream and
// leave it open; the loaders open and close the file around them (with_file).
int16_t decode_pic(FILE *f, bool with_head, int8_t *paleta, unsigned char *where);
int16_t decode_cel(FILE *f, int8_t *paleta, unsigned char **where);
int16_t decode_spr(FILE *f, unsigned char **frame);

}  // namespace pincel

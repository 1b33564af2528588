// Image blocks: a 16-bit width and height, then the pixels row by row; colour 0 leaves
// the page as it was.
#include <algorithm>

#include "internal.h"
#include "pincel.h"

using namespace pincel;

namespace {

constexpr int image_head_bytes = 4;

// The head is read byte by byte, so a block needs no alignment; values of 32768 and up
// read as negative sizes and draw nothing.
int16_t le16(const t_imagen *b) {
    return static_cast<int16_t>(b[0] | b[1] << 8);
}

}  // namespace

// Each row is cut to the columns whose offsets lie on the page, which skips exactly the
// pixels that would fall outside it.
void pincel::put_transparent(int32_t x, int32_t y, int32_t ancho, int32_t alto,
                             const unsigned char *pixels, unsigned char *where) {
    if (ancho <= 0 || alto <= 0) return;
    for (int32_t fil = 0; fil < alto; ++fil, pixels += ancho) {
        const int32_t row = page_offset(x, y + fil);
        if (row >= page_size) return;  // every later row starts further down
        const int32_t first = std::clamp(-row, 0, ancho);
        const int32_t last = std::clamp(page_size - row, 0, ancho);
        // Under colour 0 the page's own byte is stored back: the page ends up the same,
        // and a loop without a branch is done many pixels at a time.
        for (int32_t col = first; col < last; ++col) {
            unsigned char color = pixels[col];
            where[row + col] = color != 0 ? color : where[row + col];
        }
    }
}

void PutImage(int16_t x, int16_t y, const t_imagen *frame, unsigned char *where) {
    put_transparent(x, y, le16(frame), le16(frame + 2), frame + image_head_bytes, where);
}

void PutImageCenter(const t_imagen *frame, unsigned char *where) {
    const int16_t x = static_cast<int16_t>((page_width - le16(frame)) / 2);
    const int16_t y = static_cast<int16_t>((page_height - le16(frame + 2)) / 2);
    PutImage(x, y, frame, where);
}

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

// Row r goes to page offset (y + r) * 320 + x, so columns past 319 carry on into the next
// page row. Each row is cut to the columns whose offsets lie on the page, which skips
// exactly the pixels that would fall outside it.
void PutImage(int16_t x, int16_t y, const t_imagen *frame, unsigned char *where) {
    const int32_t ancho = le16(frame);
    const int32_t alto = le16(frame + 2);
    if (ancho <= 0 || alto <= 0) return;
    const t_imagen *pixel = frame + image_head_bytes;
    for (int32_t fil = 0; fil < alto; ++fil, pixel += ancho) {
        const int32_t row = page_offset(x, y + fil);
        if (row >= page_size) return;  // every later row starts further down
        const int32_t first = std::clamp(-row, 0, ancho);
        const int32_t last = std::clamp(page_size - row, 0, ancho);
        // Under colour 0 the page's own byte is stored back: the page ends up the same,
        // and a loop without a branch is done many pixels at a time.
        for (int32_t col = first; col < last; ++col) {
            unsigned char color = pixel[col];
            where[row + col] = color != 0 ? color : where[row + col];
        }
    }
}

void PutImageCenter(const t_imagen *frame, unsigned char *where) {
    const int16_t x = static_cast<int16_t>((page_width - le16(frame)) / 2);
    const int16_t y = static_cast<int16_t>((page_height - le16(frame + 2)) / 2);
    PutImage(x, y, frame, where);
}

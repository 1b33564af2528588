// Lines, rectangles and circles in one colour on any page.
//
// Coordinates arrive as 16-bit numbers, but sums such as x + ancho are formed in 32 bits
// here, so that extreme arguments end their loops instead of wrapping round. Whatever the
// arguments, nothing is written outside the page: each pixel passes the offset test of
// PutPixel, or a run is cut to the page before it is filled.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "pincel.h"

using namespace pincel;

namespace {

// Offsets y * 320 + x to y * 320 + x + ancho, the part of them that lies on the page.
void run_h(int32_t x, int32_t y, int32_t ancho, uint8_t color, unsigned char *where) {
    if (ancho < 0) return;
    int32_t first = page_offset(x, y);
    int32_t last = first + ancho;
    if (first < 0) first = 0;
    if (last >= page_size) last = page_size - 1;
    if (first <= last) std::memset(where + first, color, last - first + 1);
}

// Only rows whose pixel can land on the page are visited; for those, y fits 16 bits.
void run_v(int32_t x, int32_t y, int32_t alto, uint8_t color, unsigned char *where) {
    constexpr int32_t reach = 32768 / page_width + 1;  // rows an x of +-32768 shifts by
    int32_t first = std::max(y, -reach);
    int32_t last = std::min(y + alto, page_height + reach);
    for (int32_t i = first; i <= last; ++i) {
        PutPixel(static_cast<int16_t>(x), static_cast<int16_t>(i), color, where);
    }
}

int32_t sign(int32_t v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// The fractional part is dropped toward zero; the low 16 bits are the coordinate.
int16_t to_coordinate(double v) {
    return static_cast<int16_t>(static_cast<int32_t>(v));
}

}  // namespace

int16_t sgn(int16_t num) {
    return static_cast<int16_t>(sign(num));
}

void LineH(int16_t x, int16_t y, int16_t ancho, uint8_t color, unsigned char *where) {
    run_h(x, y, ancho, color, where);
}

void LineV(int16_t x, int16_t y, int16_t alto, uint8_t color, unsigned char *where) {
    run_v(x, y, alto, color, where);
}

// The error term starts at a quarter of the major length, not at half: each step across
// the minor axis comes later than in the textbook line, and the line drawn from its other
// end may cover other pixels.
void Line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t color, unsigned char *where) {
    int32_t u = x2 - x1;
    int32_t v = y2 - y1;
    int32_t dx1 = sign(u);
    int32_t dy1 = sign(v);
    int32_t dx2 = dx1;
    int32_t dy2 = 0;
    int32_t m = std::abs(u);
    int32_t n = std::abs(v);
    if (!(m > n)) {
        dx2 = 0;
        dy2 = dy1;
        m = std::abs(v);
        n = std::abs(u);
    }
    int32_t s = m >> 2;
    int32_t px = x1;
    int32_t py = y1;
    for (int32_t i = 0; i <= m; ++i) {
        // The running point stays between the two ends, so it fits 16 bits when drawn.
        PutPixel(static_cast<int16_t>(px), static_cast<int16_t>(py), color, where);
        s += n;
        if (s >= m) {
            s -= m;
            px += dx1;
            py += dy1;
        } else {
            px += dx2;
            py += dy2;
        }
    }
}

// Right, left, top, bottom: each corner is drawn twice.
void Box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t color, unsigned char *where) {
    run_v(x2, y1, y2 - y1, color, where);
    run_v(x1, y1, y2 - y1, color, where);
    run_h(x1, y1, x2 - x1, color, where);
    run_h(x1, y2, x2 - x1, color, where);
}

// Row by row rather than column by column: every pixel gets the same colour, so the page
// ends up the same, and each row is one fill.
void FillBox(int16_t x, int16_t y, int16_t ancho, int16_t alto, uint8_t color,
             unsigned char *where) {
    if (ancho < 0) return;
    int32_t first = y;
    int32_t last = y + alto;
    // Rows beyond these cannot reach the page, however long the run.
    int32_t lowest = -(x + ancho) / page_width - 1;
    int32_t highest = page_height - x / page_width + 1;
    for (int32_t py = std::max(first, lowest); py <= std::min(last, highest); ++py) {
        run_h(x, py, ancho, color, where);
    }
}

// 6.28 / 0.005 points of an ellipse, the angle summed in a float so that the count of
// points and their places are those of the original routine.
void Circle(int16_t cx, int16_t cy, int16_t radio, uint8_t color, unsigned char *where) {
    float angulo = 0;
    do {
        int16_t x = to_coordinate(cx + radio * std::cos(static_cast<double>(angulo)));
        int16_t y = to_coordinate(cy + (radio * std::sin(static_cast<double>(angulo))) / 1.2);
        if (x >= 0 && y >= 0 && x < page_width && y < page_height) PutPixel(x, y, color, where);
        angulo = static_cast<float>(angulo + 0.005);
    } while (angulo < 6.28);
}

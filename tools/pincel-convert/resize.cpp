// Scaling and padding. Colours are premultiplied while filtered, so that transparent
// pixels lend no colour to their neighbours.
#include <algorithm>
#include <cmath>

#include "picture.h"

namespace convert {
namespace {

// The source pixels behind one destination pixel and their weights.
struct Taps {
    // Index of the source pixel that weights[0] applies to; the other weights follow for
    // consecutive pixels.
    int first = 0;
    std::vector<float> weights;
};

// A tent filter one source pixel wide when enlarging and one destination pixel wide when
// shrinking, so that shrinking averages every source pixel it covers.
std::vector<Taps> taps_for(int from, int to) {
    // Source pixels per destination pixel: 2 when going from 4 to 2, 0.5 when going from 2 to 4.
    double step = static_cast<double>(from) / to;
    double radius = std::max(1.0, step);
    std::vector<Taps> all(static_cast<size_t>(to));
    for (int i = 0; i < to; ++i) {
        // Pixel centres lie at half positions. Going from 2 to 4, destination pixel 1 has its
        // centre at 0.75, so source pixels 0 and 1, centred at 0.5 and 1.5, weigh 0.75 and 0.25.
        double centre = (i + 0.5) * step;
        int lo = std::max(0, static_cast<int>(std::floor(centre - radius)));
        // Clamping both ends to the source keeps every tap readable, so scale indexes without
        // bounds checks.
        int hi = std::min(from - 1, static_cast<int>(std::ceil(centre + radius)));
        Taps &t = all[static_cast<size_t>(i)];
        t.first = lo;
        double sum = 0;
        for (int j = lo; j <= hi; ++j) {
            double w = std::max(0.0, 1.0 - std::abs((j + 0.5 - centre) / radius));
            t.weights.push_back(static_cast<float>(w));
            sum += w;
        }
        if (sum == 0) {  // a lone source pixel under the centre
            t.first = std::clamp(static_cast<int>(centre), 0, from - 1);
            t.weights.assign(1, 1.0f);
            sum = 1;
        }
        // Makes the weights add up to 1, so pixels at the border, whose tent is cut off, don't
        // come out darker.
        for (float &w : t.weights) w = static_cast<float>(w / sum);
    }
    return all;
}

// Rounds halves away from zero, so 127.5 gives 128; the clamp catches small float overshoots that
// would otherwise wrap in the cast.
uint8_t to_byte(float v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

// Filters in two passes, across into rows and then down, which costs far fewer multiplications
// than one two-dimensional filter. Values stay in float until the end, so rounding happens once.
Rgba scale(const Rgba &pic, int width, int height) {
    const size_t sw = static_cast<size_t>(pic.width);
    const size_t sh = static_cast<size_t>(pic.height);
    const size_t dw = static_cast<size_t>(width);
    const size_t dh = static_cast<size_t>(height);

    std::vector<float> src(sw * sh * 4);
    for (size_t i = 0; i < sw * sh; ++i) {
        float a = pic.pixels[4 * i + 3] / 255.0f;
        for (size_t c = 0; c < 3; ++c) src[4 * i + c] = pic.pixels[4 * i + c] * a;
        // Alpha stays on the 0 to 255 scale; only the colours are multiplied by its fraction.
        src[4 * i + 3] = pic.pixels[4 * i + 3];
    }

    std::vector<Taps> across = taps_for(pic.width, width);
    std::vector<float> rows(dw * sh * 4, 0.0f);
    for (size_t y = 0; y < sh; ++y)
        for (size_t x = 0; x < dw; ++x) {
            const Taps &t = across[x];
            for (size_t k = 0; k < t.weights.size(); ++k) {
                const float *s = &src[(y * sw + static_cast<size_t>(t.first) + k) * 4];
                float *d = &rows[(y * dw + x) * 4];
                for (size_t c = 0; c < 4; ++c) d[c] += s[c] * t.weights[k];
            }
        }

    std::vector<Taps> down = taps_for(pic.height, height);
    Rgba out{width, height, std::vector<uint8_t>(dw * dh * 4)};
    for (size_t y = 0; y < dh; ++y)
        for (size_t x = 0; x < dw; ++x) {
            const Taps &t = down[y];
            float acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < t.weights.size(); ++k) {
                const float *s = &rows[((static_cast<size_t>(t.first) + k) * dw + x) * 4];
                for (size_t c = 0; c < 4; ++c) acc[c] += s[c] * t.weights[k];
            }
            uint8_t *d = &out.pixels[(y * dw + x) * 4];
            float a = acc[3] / 255.0f;
            // Undoes the premultiplication. Opaque red and a clear pixel in equal parts give red
            // 127.5 and alpha 127.5; dividing by 0.5 restores red 255, with alpha 128. Zero alpha
            // gives black instead of a division by zero.
            for (size_t c = 0; c < 3; ++c) d[c] = a > 0 ? to_byte(acc[c] / a) : 0;
            d[3] = to_byte(acc[3]);
        }
    return out;
}

// Centres the picture on a zero-filled, so fully transparent, canvas. Nothing is clipped: width
// and height must be at least the picture's own.
Rgba pad(const Rgba &pic, int width, int height) {
    Rgba out{width, height,
             std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 4)};
    // An odd remainder goes to the right, and likewise to the bottom: 5 pixels in 8 get 1 on the
    // left and 2 on the right.
    const int left = (width - pic.width) / 2;
    const int top = (height - pic.height) / 2;
    const size_t row_bytes = static_cast<size_t>(pic.width) * 4;
    for (int y = 0; y < pic.height; ++y) {
        auto from = pic.pixels.begin() + static_cast<ptrdiff_t>(y * row_bytes);
        auto to = out.pixels.begin() +
                  static_cast<ptrdiff_t>((static_cast<size_t>(top + y) * width + left) * 4);
        std::copy(from, from + static_cast<ptrdiff_t>(row_bytes), to);
    }
    return out;
}

}  // namespace convert

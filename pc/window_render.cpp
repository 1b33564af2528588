/*
 * Does the window's pixel arithmetic on plain memory. A window size becomes a centred picture
 * rectangle, and a window point maps back through that rectangle to a frame pixel. The scaler
 * blends a frame in two passes, first across into its own row buffer, then down into the caller's
 * pixels; resize must run before draw, as it builds the tables and buffer draw relies on. The
 * pacer separately spaces out presents.
 */
#include "window_render.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "vga.h"

namespace pc {

Rect picture_rect(int w, int h) {
    int pw = w, ph = w * 3 / 4;
    // Full width is tried first and height limits it if needed: 1000 x 600 would need 750 rows, so
    // the picture becomes 800 x 600 with 100 columns free on each side.
    if (ph > h) {
        ph = h;
        pw = h * 4 / 3;
    }
    return {(w - pw) / 2, (h - ph) / 2, pw, ph};
}

PicturePoint picture_point(const Rect &picture, int x, int y) {
    auto along = [](int v, int start, int size, int pixels) {
        // Floor division: a point left of or above the picture is its edge's pixel.
        int64_t p = (static_cast<int64_t>(v) - start) * pixels;
        int64_t q = p >= 0 ? p / size : -1;
        return static_cast<int>(std::clamp<int64_t>(q, 0, pixels - 1));
    };
    return {along(x, picture.x, picture.w, screen_width),
            along(y, picture.y, picture.h, screen_height)};
}

void draw_pointer(const Pointer &pointer, int w, int h, void *pixels, int pitch) {
    for_each_arrow_pixel(pointer, [&](int px, int py, bool outline) {
        const uint32_t colour = outline ? 0xFF000000u : 0xFFFFFFFFu;
        // Each end uses the same formula as the next pixel's start, so scaled pixels meet without
        // gaps or overlap. At width 800, pixel 0 covers columns 0 and 1, and pixel 1 covers 2 to
        // 4.
        const int x0 = px * w / screen_width, x1 = (px + 1) * w / screen_width;
        const int y0 = py * h / screen_height, y1 = (py + 1) * h / screen_height;
        for (int y = y0; y < y1; ++y) {
            auto *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(pixels) +
                                                     static_cast<ptrdiff_t>(y) * pitch);
            for (int x = x0; x < x1; ++x) row[x] = colour;
        }
    });
}

int window_scale(int desktop_w, int desktop_h) {
    // The tighter axis decides: 1920 x 1080 allows 4 across but 3 down, giving 3.
    return std::max(1,
                    std::min(desktop_w * 2 / 3 / screen_width, desktop_h * 2 / 3 / monitor_height));
}

WholePixels whole_pixels(int picture_w, int picture_h) {
    return {std::max(1, picture_w / screen_width), std::max(1, picture_h / screen_height)};
}

namespace {

// `x` and `y` mixed, `y` weighing `w` / 256; red and blue are worked on together.
uint32_t mix(uint32_t x, uint32_t y, uint32_t w) {
    const uint32_t v = 256 - w;
    // The weights add up to 256, so blue's product stays within 16 bits and cannot carry into
    // red's.
    const uint32_t rb = ((x & 0xFF00FFu) * v + (y & 0xFF00FFu) * w) >> 8 & 0xFF00FFu;
    const uint32_t g = ((x & 0xFF00u) * v + (y & 0xFF00u) * w) >> 8 & 0xFF00u;
    return 0xFF000000u | rb | g;
}

}  // namespace

std::vector<PictureScaler::Tap> PictureScaler::taps(int size, int factor, int frame_size) {
    const int enlarged = factor * frame_size;
    std::vector<Tap> taps(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) {
        // The output pixel's centre on the enlarged frame, in 1/256ths of its pixels.
        const int64_t p = std::clamp<int64_t>(
            ((2 * int64_t{i} + 1) * enlarged * 256 / size - 256) / 2, 0, (enlarged - 1) * 256);
        const int e = static_cast<int>(p / 256);
        Tap &t = taps[static_cast<size_t>(i)];
        // For 320 pixels doubled and drawn 800 wide, output pixel 1 falls between two copies of
        // frame pixel 0 and needs no blend, while output pixel 2 lies at 384 / 256 and mixes frame
        // pixels 0 and 1 with weight 128.
        t.a = e / factor;
        t.b = std::min(e + 1, enlarged - 1) / factor;
        t.weight = t.a == t.b ? 0 : static_cast<uint32_t>(p % 256);
    }
    return taps;
}

void PictureScaler::resize(int w, int h) {
    const WholePixels k = whole_pixels(w, h);
    across_ = taps(w, k.x, screen_width);
    down_ = taps(h, k.y, screen_height);
    // One row per frame row at the output width, so scaling across is done once however many
    // output lines use that row.
    rows_.assign(static_cast<size_t>(w) * screen_height, 0);
}

void PictureScaler::draw(const Frame &frame, void *pixels, int pitch) {
    const std::array<uint32_t, dac_entries> colours = frame_colours(frame);
    const size_t w = across_.size();
    for (int y = 0; y < screen_height; ++y) {
        const uint8_t *src = frame.pixels.data() + y * screen_width;
        uint32_t *row = rows_.data() + y * w;
        for (size_t x = 0; x < w; ++x) {
            const Tap &t = across_[x];
            const uint32_t a = colours[src[t.a]];
            row[x] = t.weight ? mix(a, colours[src[t.b]], t.weight) : 0xFF000000u | a;
        }
    }
    auto *out = static_cast<uint8_t *>(pixels);
    for (const Tap &t : down_) {
        auto *line = reinterpret_cast<uint32_t *>(out);
        const uint32_t *a = rows_.data() + t.a * w;
        if (t.weight == 0) {
            std::memcpy(line, a, w * sizeof(uint32_t));
        } else {
            const uint32_t *b = rows_.data() + t.b * w;
            for (size_t x = 0; x < w; ++x) line[x] = mix(a[x], b[x], t.weight);
        }
        out += pitch;
    }
}

Nanoseconds PresentPacer::wait(Nanoseconds now) const {
    if (vsync_ || !last_) return Nanoseconds{0};
    // Counted from the last present: 10 ms after it, 4,268,123 ns remain. A late present gets
    // zero, not a negative wait.
    return std::max(Nanoseconds{0}, *last_ + Vga::frame_period_ns - now);
}

}  // namespace pc

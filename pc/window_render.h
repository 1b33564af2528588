// The window front end's drawing, apart from SDL: where the 4:3 picture goes in a window,
// the size a window opens at, the picture drawn at its size with "sharp bilinear" scaling,
// and the pace of presents.
//
// Sharp bilinear: the frame as if enlarged by whole pixels (nearest) to the largest
// multiple that fits, then scaled the rest of the way with linear filtering, so pixels
// stay crisp at every size: only a band as wide as one pixel of the enlarged frame (less
// than two of the window's) at each edge between frame pixels is a blend of the two.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "clock.h"
#include "display.h"

namespace pc {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect &) const = default;
};

// The largest 4:3 rectangle in a window of `w` x `h`, centred.
Rect picture_rect(int w, int h);

// The picture pixel under point (x, y) of the window, the picture being at `picture`; a
// point beside the picture gives the nearest pixel of its edge. `picture` not empty.
struct PicturePoint {
    int x = 0, y = 0;
    bool operator==(const PicturePoint &) const = default;
};
PicturePoint picture_point(const Rect &picture, int x, int y);

// The mouse driver's arrow over a picture of `w` x `h` in 0xFFRRGGBB rows `pitch` bytes
// apart, at the pointer's place and scaled as the picture is; nothing when it is hidden.
void draw_pointer(const Pointer &pointer, int w, int h, void *pixels, int pitch);

// The whole multiple of 320 x 240 that takes about two thirds of a desktop of `w` x `h`;
// at least 1.
int window_scale(int desktop_w, int desktop_h);

// How many times each frame pixel is repeated across and down for a picture of `w` x `h`:
// the largest whole factors that fit, at least 1.
struct WholePixels {
    int x = 1, y = 1;
    bool operator==(const WholePixels &) const = default;
    int width() const { return x * screen_width; }
    int height() const { return y * screen_height; }
};
WholePixels whole_pixels(int picture_w, int picture_h);

// Draws frames as a picture of a given size, in 0xFFRRGGBB.
class PictureScaler {
  public:
    // Both at least 1.
    void resize(int w, int h);
    int width() const { return static_cast<int>(across_.size()); }
    int height() const { return static_cast<int>(down_.size()); }
    // Into rows `pitch` bytes apart of at least width() pixels each.
    void draw(const Frame &frame, void *pixels, int pitch);

  private:
    // An output pixel of one axis: frame pixels `a` and `b`, `b` weighing `weight` / 256.
    struct Tap {
        int a = 0, b = 0;
        uint32_t weight = 0;
    };
    static std::vector<Tap> taps(int size, int factor, int frame_size);

    std::vector<Tap> across_, down_;
    std::vector<uint32_t> rows_;  // each frame row scaled across
};

// When the window may present next. With vsync the monitor paces the presents; without,
// they are never closer together than the adapter's frames (70.086 Hz), whatever asks for
// them.
class PresentPacer {
  public:
    explicit PresentPacer(bool vsync) : vsync_(vsync) {}
    // How long a present wanted at `now` must wait: zero when it may go at once.
    Nanoseconds wait(Nanoseconds now) const;
    void presented(Nanoseconds now) { last_ = now; }

  private:
    bool vsync_;
    std::optional<Nanoseconds> last_;
};

}  // namespace pc

// The mouse driver's state machine.
#include "mouse.h"

#include <algorithm>
#include <utility>

namespace pc {

// Every row must have arrow_width characters, as for_each_arrow_pixel reads them by index without
// looking for the end. A '.' leaves the picture as it is.
const char *const arrow_rows[arrow_height] = {
    "X..........", "XX.........", "XoX........", "XooX.......", "XoooX......", "XooooX.....",
    "XoooooX....", "XooooooX...", "XoooooooX..", "XooooooooX.", "XoooooXXXXX", "XooXooX....",
    "XoX.XooX...", "XX..XooX...", "X....XooX..", ".....XXX...",
};

namespace {

enum Function : uint16_t {
    reset_driver = 0,
    show_pointer = 1,
    hide_pointer = 2,
    get_position = 3,
    set_position = 4,
    get_presses = 5,
    get_releases = 6,
    set_x_range = 7,
    set_y_range = 8,
};

constexpr uint16_t driver_installed = 0xFFFF;
constexpr uint16_t button_count = 3;

}  // namespace

// The buttons are kept, as they are the state of the real mouse and not the driver's. The centre
// comes out as 320, 100.
void Mouse::reset() {
    min_x_ = 0, max_x_ = x_max, min_y_ = 0, max_y_ = y_max;
    x_ = (x_max + 1) / 2, y_ = (y_max + 1) / 2;
    show_counter_ = -1;
    counts_ = {};
}

// std::clamp needs each minimum to be no greater than its maximum, which int33 ensures when it
// sets a range.
void Mouse::place(int x, int y) {
    x_ = std::clamp(x, min_x_, max_x_);
    y_ = std::clamp(y, min_y_, max_y_);
}

// The position is set before the buttons are compared, so a press or release is counted where the
// mouse is now.
void Mouse::move(int x, int y, uint8_t buttons) {
    place(x * 2, y);
    // Only buttons that differ from the last call count: going from 1 to 2 is a release of the
    // left and a press of the right.
    uint8_t changed = (buttons_ ^ buttons) & 7;
    for (int b = 0; b < buttons_max; ++b) {
        if (!(changed >> b & 1)) continue;
        Count &c = counts_[buttons >> b & 1 ? press : release][b];
        // The count stays at 65535 rather than wrapping to 0, which would read as no presses.
        if (c.count < UINT16_MAX) ++c.count;
        c.x = x_, c.y = y_;
    }
    buttons_ = buttons & 7;
}

void Mouse::int33(pc_regs &r) {
    if (!present_) {
        if (r.ax == reset_driver) r.ax = 0;
        return;
    }
    switch (r.ax) {
        case reset_driver:
            reset();
            r.ax = driver_installed;
            r.bx = button_count;
            break;
        case show_pointer:
            // Hides add up: after two of them it takes two shows to bring the pointer back.
            if (show_counter_ < 0) ++show_counter_;
            break;
        case hide_pointer:
            if (show_counter_ > INT16_MIN) --show_counter_;
            break;
        case get_position:
            r.bx = buttons_;
            r.cx = static_cast<uint16_t>(x_);
            r.dx = static_cast<uint16_t>(y_);
            break;
        case set_position:
            // Read as signed, 0xFFFF is -1 and goes to the low end of the range, not the high one.
            place(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
            break;
        case get_presses:
        case get_releases: {
            if (r.bx >= buttons_max) break;
            // The slot is picked from AX and BX before the answer overwrites both.
            Count &c = counts_[r.ax == get_presses ? press : release][r.bx];
            r.ax = buttons_;
            r.bx = c.count;
            r.cx = static_cast<uint16_t>(c.x);
            r.dx = static_cast<uint16_t>(c.y);
            c.count = 0;
            break;
        }
        case set_x_range:
        case set_y_range: {
            int lo = static_cast<int16_t>(r.cx), hi = static_cast<int16_t>(r.dx);
            if (lo > hi) std::swap(lo, hi);
            if (r.ax == set_x_range) {
                // Ends beyond the screen are cut to it: -100 to 1000 becomes 0 to 639.
                min_x_ = std::clamp(lo, 0, x_max), max_x_ = std::clamp(hi, 0, x_max);
            } else {
                min_y_ = std::clamp(lo, 0, y_max), max_y_ = std::clamp(hi, 0, y_max);
            }
            // A pointer now outside the new range moves to its nearest edge at once, without
            // waiting for the mouse.
            place(x_, y_);
            break;
        }
        default:
            break;
    }
}

Pointer Mouse::pointer() const {
    return {present_ && show_counter_ == 0, x_ / 2, y_};
}

}  // namespace pc

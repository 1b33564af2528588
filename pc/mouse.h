// The mouse and its DOS driver (interrupt 0x33) as a program in mode 0x13 sees them.
//
// Driver state: the position in the driver's coordinates (x 0 to 639, the picture's x
// doubled, as the real driver keeps it in this mode; y 0 to 199), kept within the
// horizontal and vertical ranges; the buttons (bit 0 left, bit 1 right, bit 2 middle);
// for each button the presses and releases counted since it was last asked, with the
// position of the last one; the show counter (the pointer shows while it is 0; reset
// makes it -1).
//   AX 0  reset: AX = 0xFFFF and BX = 3 with a mouse (pointer hidden, at the centre,
//         full ranges, counts cleared), AX = 0 without one
//   AX 1  show (counter up, never past 0)     AX 2  hide (counter down)
//   AX 3  BX buttons, CX x, DX y
//   AX 4  position to CX, DX, within the ranges
//   AX 5  button BX's presses: AX buttons, BX count (then cleared), CX, DX where the last was
//   AX 6  the same for releases
//   AX 7  horizontal range CX to DX       AX 8  vertical range CX to DX (either order)
// Other AX values change nothing, and without a mouse no function changes anything.
#pragma once

#include <array>
#include <cstdint>

#include "mode.h"
#include "pc.h"

namespace pc {

// The driver's pointer in picture pixels, for a front end to draw over the picture.
struct Pointer {
    bool shown = false;
    int x = 0, y = 0;
    bool operator==(const Pointer &) const = default;
};

// The driver's arrow, 11 x 16 with its hot spot at the top left: 'X' outline, 'o' inside.
inline constexpr int arrow_width = 11;
inline constexpr int arrow_height = 16;
extern const char *const arrow_rows[arrow_height];

// Calls `put(x, y, outline)` for each picture pixel the shown arrow covers, clipped to
// the picture; nothing when it is hidden.
template <class Put>
void for_each_arrow_pixel(const Pointer &pointer, Put put) {
    if (!pointer.shown) return;
    for (int ay = 0; ay < arrow_height; ++ay) {
        const int y = pointer.y + ay;
        if (y < 0 || y >= screen_height) continue;
        for (int ax = 0; ax < arrow_width; ++ax) {
            const char c = arrow_rows[ay][ax];
            const int x = pointer.x + ax;
            if (c != '.' && x >= 0 && x < screen_width) put(x, y, c == 'X');
        }
    }
}

class Mouse {
  public:
    static constexpr int buttons_max = 3;
    static constexpr int x_max = 639, y_max = 199;

    // Whether a mouse is there (a front end that has one, or a script).
    void set_present(bool present) { present_ = present; }
    bool present() const { return present_; }

    // The front end's mouse, in picture pixels, and its buttons as in BX.
    void move(int x, int y, uint8_t buttons);

    void int33(pc_regs &r);
    Pointer pointer() const;

  private:
    void reset();
    void place(int x, int y);

    bool present_ = false;
    int x_ = 320, y_ = 100;
    int min_x_ = 0, max_x_ = x_max, min_y_ = 0, max_y_ = y_max;
    uint8_t buttons_ = 0;
    int show_counter_ = -1;
    struct Count {
        uint16_t count = 0;
        int x = 0, y = 0;
    };
    enum Edge { press, release };
    std::array<std::array<Count, buttons_max>, 2> counts_{};
};

}  // namespace pc

// Display front ends: each shows finished frames of the adapter and hands its keys and
// mouse to the machine's input (input.h). A front end owns no behaviour of the program:
// it never ends it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "mode.h"
#include "mouse.h"

namespace pc {

// 6-bit DAC value to 8-bit intensity.
constexpr uint8_t expand6(uint8_t c) {
    return static_cast<uint8_t>((c * 255 + 31) / 63);
}

struct Frame {
    std::array<uint8_t, screen_bytes> pixels;  // page order
    std::array<uint8_t, dac_bytes> dac;        // 6-bit r, g, b of the 256 entries
    Pointer pointer;  // the mouse driver's, drawn over the picture by the front end
    bool operator==(const Frame &) const = default;
};

// 0x00RRGGBB of each of the 256 entries.
std::array<uint32_t, dac_entries> frame_colours(const Frame &frame);

struct Input;

class Display {
  public:
    virtual ~Display() = default;
    // A BIOS mode set: 0x13 graphics, anything else text.
    virtual void set_mode(uint8_t mode) = 0;
    // A frame at a retrace the program waits for, or while it waits for a key. Must not
    // block the adapter's timeline.
    virtual void show(const Frame &frame) = 0;
    // Called often while the program waits or looks at its input: hand over key events
    // and characters (Keyboard) and the mouse's moves; close the keyboard when the front
    // end goes away for good.
    virtual void pump(Input &input) { (void)input; }
    // True while keys can come from the front end itself (an open window): the end of
    // standard input then ends no key wait, the keyboard's closing does.
    virtual bool has_keyboard() const { return false; }
    // A descriptor that is readable while the front end has input waiting for a pump, for a
    // front end whose input comes on a thread of its own; -1 when there is none.
    virtual int input_fd() const { return -1; }
    // The front end has a mouse: the driver's reset finds one.
    virtual bool has_mouse() const { return false; }
};

std::unique_ptr<Display> make_none_display();
// Whether the environment names a graphical display (DISPLAY, WAYLAND_DISPLAY).
bool display_named();
// Null when no graphical display can be opened; `why`, when given, then says what stood in
// the way.
std::unique_ptr<Display> make_window_display(const std::string &title, std::string *why = nullptr);
// Null when standard output is not a terminal.
std::unique_ptr<Display> make_terminal_display();

// PINCEL_DISPLAY=window|terminal|none; by default window when it opens, else terminal
// when standard output is a terminal, else none. A fallback not asked for is noted on
// standard error.
std::unique_ptr<Display> make_display(const std::string &program_name);

}  // namespace pc

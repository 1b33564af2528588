// Display front ends: each shows finished frames of the adapter and hands keys to the
// console's queue. A front end owns no behaviour of the program: it never ends it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "mode.h"

namespace pc {

// 6-bit DAC value to 8-bit intensity.
constexpr uint8_t expand6(uint8_t c) {
    return static_cast<uint8_t>((c * 255 + 31) / 63);
}

struct Frame {
    std::array<uint8_t, screen_bytes> pixels;  // page order
    std::array<uint8_t, dac_bytes> dac;        // 6-bit r, g, b of the 256 entries
    bool operator==(const Frame &) const = default;
};

// 0x00RRGGBB of each of the 256 entries.
std::array<uint32_t, dac_entries> frame_colours(const Frame &frame);

// The console's one queue of key characters, as the PC console gives them.
class KeyQueue {
  public:
    void push(uint8_t ch) { keys_.push_back(ch); }
    // The window went away: this wait and every later one return.
    void close() { closed_ = true; }
    bool closed() const { return closed_; }
    bool empty() const { return keys_.empty(); }
    uint8_t pop() {
        uint8_t ch = keys_.front();
        keys_.pop_front();
        return ch;
    }

  private:
    std::deque<uint8_t> keys_;
    bool closed_ = false;
};

class Display {
  public:
    virtual ~Display() = default;
    // A BIOS mode set: 0x13 graphics, anything else text.
    virtual void set_mode(uint8_t mode) = 0;
    // A frame at a retrace the program waits for, or while it waits for a key. Must not
    // block the adapter's timeline.
    virtual void show(const Frame &frame) = 0;
    // Called often while the program waits for a key: hand over any keys.
    virtual void pump(KeyQueue &keys) { (void)keys; }
    // True while keys can come from the front end itself (an open window): the end of
    // standard input then ends no key wait, the queue's closing does.
    virtual bool has_keyboard() const { return false; }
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

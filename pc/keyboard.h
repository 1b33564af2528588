// The PC keyboard, one for every front end: keys are set-1 make codes (US layout), and a
// key press gives the characters the BIOS would queue for it. Front ends map what they
// get (SDL's USB usages, terminal characters, scripts) onto these keys, so a key means
// the same wherever the program runs.
//
// State: a bit per make code (held or not), the last event's byte as port 0x60 shows it
// (make code on a press, make code | 0x80 on a release, 0 before any key), and the queue
// of characters pc_getch reads. A press of a key already held is a typematic repeat: it
// queues its characters again. Cursor and editing keys share their make codes with the
// keypad keys (0x47 to 0x53) and give 0xE0 and the code; function keys give 0 and the
// code (Shift: the shifted code); Shift+Tab gives 0 and 0x0F; Ctrl and a letter give 1
// to 26.
#pragma once

#include <bitset>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace pc {

namespace key {
constexpr uint8_t escape = 0x01;
constexpr uint8_t enter = 0x1C;
constexpr uint8_t ctrl = 0x1D;
constexpr uint8_t left_shift = 0x2A;
constexpr uint8_t right_shift = 0x36;
constexpr uint8_t alt = 0x38;
constexpr uint8_t space = 0x39;
constexpr uint8_t up = 0x48;
constexpr uint8_t left = 0x4B;
constexpr uint8_t right = 0x4D;
constexpr uint8_t down = 0x50;
constexpr uint8_t release_bit = 0x80;
}  // namespace key

// The characters a press of `scan` queues with Shift or Ctrl held: none, one, or two for
// a cursor or function key.
std::string bios_characters(uint8_t scan, bool shift, bool ctrl);

// The key a character comes from, for input that gives characters only (a terminal).
struct KeyStroke {
    uint8_t scan;
    bool shift, ctrl;
};
// A single character (printable, Enter, Esc, Backspace, Tab, Ctrl and a letter).
std::optional<KeyStroke> key_of_character(uint8_t ch);
// The second character of a two-character key (0 or 0xE0 first).
std::optional<KeyStroke> key_of_extended(uint8_t prefix, uint8_t code);

// The set-1 make code of a USB HID keyboard usage (SDL's scan codes are these), or 0.
uint8_t key_of_usb_usage(int usage);

class Keyboard {
  public:
    // A key goes down (again, when held: a repeat). With `characters`, its BIOS characters
    // are queued; without, the front end queues the characters of its own text input.
    void press(uint8_t scan, bool characters = true);
    void release(uint8_t scan);
    bool down(uint8_t scan) const { return scan < key::release_bit && held_[scan]; }
    // Port 0x60.
    uint8_t last_event() const { return last_event_; }

    // The characters pc_getch reads.
    void push(uint8_t ch) { chars_.push_back(ch); }
    void push(const std::string &chars) {
        for (char c : chars) chars_.push_back(static_cast<uint8_t>(c));
    }
    bool empty() const { return chars_.empty(); }
    uint8_t pop() {
        uint8_t ch = chars_.front();
        chars_.pop_front();
        return ch;
    }
    // The front end went away (the window was closed): every key wait from now on returns.
    void close() { closed_ = true; }
    bool closed() const { return closed_; }

  private:
    std::bitset<key::release_bit> held_;
    uint8_t last_event_ = 0;
    std::deque<uint8_t> chars_;
    bool closed_ = false;
};

}  // namespace pc

// The page's keys, from a browser's keyboard events, as the PC keyboard has them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The characters a press gives, from the event's `key` and the PC key `scan` it is on: a
// character key its code page 437 byte, as the page's keyboard layout has it (nothing for one
// outside code page 437); a key with a name (Enter, Esc, a cursor or function key) what the
// PC keyboard's key gives (keyboard.h); a dead key nothing.
std::string page_key_chars(std::string_view key, uint8_t scan, bool shift);

// The USB HID keyboard usage of a physical key as the page names it (the `code` of a keyboard
// event: "KeyA", "Digit1", "ShiftLeft", "ArrowUp"...), the same numbers SDL's scan codes are;
// 0 for a key the PC keyboard does not have.
int page_key_usage(std::string_view code);

}  // namespace pc

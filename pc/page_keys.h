// The page's keys (the `key` of a browser's keyboard event) as the PC console gives them:
// a character key as its code page 437 byte, Enter 13, Backspace 8, Tab 9 and Esc 27, a
// cursor key as 0xE0 and its scan code, a function key (and Shift+Tab) as 0 and its scan
// code. Keys the PC has no character for (Shift alone, a letter outside code page 437)
// give nothing.
#pragma once

#include <string>
#include <string_view>

namespace pc {

std::string page_key_chars(std::string_view key, bool shift);

// The USB HID keyboard usage of a physical key as the page names it (the `code` of a keyboard
// event: "KeyA", "Digit1", "ShiftLeft", "ArrowUp"...), the same numbers SDL's scan codes are;
// 0 for a key the PC keyboard does not have.
int page_key_usage(std::string_view code);

}  // namespace pc

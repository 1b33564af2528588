/*
 * Turns a browser's key event into what a PC keyboard would give, by two independent paths that
 * share no state. The text of the key becomes character bytes: a single character goes through
 * code page 437, and a named key falls back to the PC keyboard's own table. The physical code
 * becomes a usage number: letters, digits, keypad digits and function keys are computed, and the
 * rest are looked up in a table.
 */
#include "page_keys.h"

#include <cstdint>
#include <optional>

#include "cp437.h"
#include "keyboard.h"

namespace pc {

namespace {

struct UsageKey {
    std::string_view code;
    uint8_t usage;
};

// The keys that are not a letter, a digit, a function key or a keypad digit.
constexpr UsageKey usage_keys[] = {
    {"Enter", 0x28},
    {"Escape", 0x29},
    {"Backspace", 0x2A},
    {"Tab", 0x2B},
    {"Space", 0x2C},
    {"Minus", 0x2D},
    {"Equal", 0x2E},
    {"BracketLeft", 0x2F},
    {"BracketRight", 0x30},
    {"Backslash", 0x31},
    {"Semicolon", 0x33},
    {"Quote", 0x34},
    {"Backquote", 0x35},
    {"Comma", 0x36},
    {"Period", 0x37},
    {"Slash", 0x38},
    {"CapsLock", 0x39},
    {"ScrollLock", 0x47},
    {"Insert", 0x49},
    {"Home", 0x4A},
    {"PageUp", 0x4B},
    {"Delete", 0x4C},
    {"End", 0x4D},
    {"PageDown", 0x4E},
    {"ArrowRight", 0x4F},
    {"ArrowLeft", 0x50},
    {"ArrowDown", 0x51},
    {"ArrowUp", 0x52},
    {"NumLock", 0x53},
    {"NumpadDivide", 0x54},
    {"NumpadMultiply", 0x55},
    {"NumpadSubtract", 0x56},
    {"NumpadAdd", 0x57},
    {"NumpadEnter", 0x58},
    {"NumpadDecimal", 0x63},
    {"IntlBackslash", 0x64},
    {"ControlLeft", 0xE0},
    {"ShiftLeft", 0xE1},
    {"AltLeft", 0xE2},
    {"ControlRight", 0xE4},
    {"ShiftRight", 0xE5},
    {"AltRight", 0xE6},
};

// The number after `prefix` in `code` ("F12" -> 12), if that is all there is after it.
std::optional<int> numbered(std::string_view code, std::string_view prefix) {
    // At most two characters may follow the prefix, so the number cannot overflow. "NumpadAdd" is
    // refused here and found later in the table.
    if (!code.starts_with(prefix) || code.size() == prefix.size() ||
        code.size() > prefix.size() + 2)
        return std::nullopt;
    int n = 0;
    for (char c : code.substr(prefix.size())) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The one code point `key` is made of, if it is one well-formed UTF-8 character.
std::optional<char32_t> single_code_point(std::string_view key) {
    if (key.empty()) return std::nullopt;
    auto lead = static_cast<uint8_t>(key[0]);
    // The lead byte alone tells the length. 0x80 to 0xC1 and 0xF5 up start no valid character and
    // give 0.
    size_t length = lead < 0x80                   ? 1
                    : lead >= 0xC2 && lead < 0xE0 ? 2
                    : lead >= 0xE0 && lead < 0xF0 ? 3
                    : lead >= 0xF0 && lead < 0xF5 ? 4
                                                  : 0;
    // The whole text must be that one character: "Enter" starts with a one-byte 'E' but has five
    // bytes, so it counts as a name.
    if (length == 0 || key.size() != length) return std::nullopt;
    // The shift leaves the lead's payload bits: for two bytes the mask is 0x1F, so C3 A9 gives 3,
    // then 3 << 6 | 0x29 = 0xE9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        auto b = static_cast<uint8_t>(key[i]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        c = c << 6 | (b & 0x3F);
    }
    return c;
}

}  // namespace

std::string page_key_chars(std::string_view key, uint8_t scan, bool shift) {
    if (std::optional<char32_t> c = single_code_point(key)) {
        if (*c >= 0x20 && *c < 0x7F) return std::string(1, static_cast<char>(*c));
        if (std::optional<uint8_t> b = unicode_to_cp437(*c))
            return std::string(1, static_cast<char>(*b));
        // Stops here rather than falling back to the scan code, which could give a different
        // character from the one typed.
        return {};
    }
    // Half of a character still to come, or a key the browser cannot tell.
    if (key == "Dead" || key == "Process" || key == "Unidentified") return {};
    return bios_characters(scan, shift, false);
}

int page_key_usage(std::string_view code) {
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
        return 0x04 + (code[3] - 'A');
    // Usages run from 1 to 9 with 0 after them: Digit1 is 0x1E, Digit9 0x26 and Digit0 0x27. The
    // keypad's run the same way, from 0x59 to 0x62.
    if (std::optional<int> n = numbered(code, "Digit"); n && *n <= 9)
        return *n == 0 ? 0x27 : 0x1D + *n;
    if (std::optional<int> n = numbered(code, "Numpad"); n && *n <= 9)
        return *n == 0 ? 0x62 : 0x58 + *n;
    // F1 is 0x3A and F12 0x45; F13 and up match nothing in the table either and end as 0.
    if (std::optional<int> n = numbered(code, "F"); n && *n >= 1 && *n <= 12) return 0x39 + *n;
    for (const UsageKey &k : usage_keys) {
        if (k.code == code) return k.usage;
    }
    return 0;
}

}  // namespace pc

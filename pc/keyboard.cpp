// The PC keyboard's table: what each set-1 make code gives, and the ways into it.
#include "keyboard.h"

#include <array>

namespace pc {

namespace {

constexpr uint8_t grey_prefix = 0xE0;
constexpr uint8_t function_prefix = 0x00;
constexpr uint8_t back_tab = 0x0F;

enum class Kind : uint8_t {
    none,      // a modifier or lock: no character
    plain,     // one character, another with Shift
    grey,      // cursor and editing keys: 0xE0 and the code
    function,  // 0 and the code, 0 and the shifted code with Shift
};

struct KeyInfo {
    Kind kind = Kind::none;
    char normal = 0, shifted = 0;        // Kind::plain
    uint8_t code = 0, shifted_code = 0;  // Kind::function
};

constexpr int keys = 0x59;

constexpr std::array<KeyInfo, keys> make_table() {
    std::array<KeyInfo, keys> t{};
    auto plain = [&](int scan, const char *pairs) {
        for (int i = 0; pairs[i * 2]; ++i)
            t[scan + i] = {Kind::plain, pairs[i * 2], pairs[i * 2 + 1]};
    };
    plain(0x01, "\x1b\x1b");
    plain(0x02, "1!2@3#4$5%6^7&8*9(0)-_=+\b\b\t\t");
    plain(0x10, "qQwWeErRtTyYuUiIoOpP[{]}\r\r");
    plain(0x1E, "aAsSdDfFgGhHjJkKlL;:'\"`~");
    plain(0x2B, "\\|zZxXcCvVbBnNmM,<.>/?");
    plain(0x37, "**");
    plain(0x39, "  ");
    plain(0x4A, "--");
    plain(0x4E, "++");
    plain(0x56, "\\|");
    for (int scan : {0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53})
        t[scan] = {Kind::grey};
    for (int f = 0; f < 10; ++f) {
        auto code = static_cast<uint8_t>(0x3B + f);
        t[code] = {Kind::function, 0, 0, code, static_cast<uint8_t>(0x54 + f)};
    }
    t[0x57] = {Kind::function, 0, 0, 0x85, 0x87};  // F11
    t[0x58] = {Kind::function, 0, 0, 0x86, 0x88};  // F12
    return t;
}

constexpr std::array<KeyInfo, keys> table = make_table();

// USB HID keyboard usages 0x04 (A) to 0x63 (keypad .), then the modifiers from 0xE0.
constexpr uint8_t usb_main[] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A to M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N to Z
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,                    // 1 to 0
    0x1C, 0x01, 0x0E, 0x0F, 0x39,                    // Enter, Esc, Backspace, Tab, Space
    0x0C, 0x0D, 0x1A, 0x1B, 0x2B,                    // - = [ ] backslash
    0x2B, 0x27, 0x28, 0x29, 0x33, 0x34, 0x35, 0x3A,  // non-US #, ; ' ` , . / Caps Lock
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58,  // F1 to F12
    0x00, 0x46, 0x00,                    // Print Screen, Scroll Lock, Pause
    0x52, 0x47, 0x49, 0x53, 0x4F, 0x51,  // Insert, Home, Page Up, Delete, End, Page Down
    0x4D, 0x4B, 0x50, 0x48,              // Right, Left, Down, Up
    0x45, 0x35, 0x37, 0x4A, 0x4E, 0x1C,  // Num Lock, keypad / * - + Enter
    0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52, 0x53,  // keypad 1 to 9, 0, .
    0x56,                                                              // non-US backslash
};
constexpr int usb_first = 0x04;
constexpr uint8_t usb_modifiers[] = {0x1D, 0x2A, 0x38, 0x00, 0x1D, 0x36, 0x38, 0x00};
constexpr int usb_modifier_first = 0xE0;

}  // namespace

std::string bios_characters(uint8_t scan, bool shift, bool ctrl) {
    if (scan >= keys) return {};
    const KeyInfo &k = table[scan];
    switch (k.kind) {
        case Kind::none:
            return {};
        case Kind::plain:
            if (ctrl && k.normal >= 'a' && k.normal <= 'z')
                return std::string(1, k.normal - 'a' + 1);
            if (shift && scan == 0x0F) return {static_cast<char>(function_prefix), back_tab};
            return std::string(1, shift ? k.shifted : k.normal);
        case Kind::grey:
            return {static_cast<char>(grey_prefix), static_cast<char>(scan)};
        case Kind::function:
            return {static_cast<char>(function_prefix),
                    static_cast<char>(shift ? k.shifted_code : k.code)};
    }
    return {};
}

std::optional<KeyStroke> key_of_character(uint8_t ch) {
    if (ch >= 1 && ch <= 26 && ch != '\b' && ch != '\t' && ch != '\r') {
        auto letter = static_cast<char>('a' + ch - 1);
        for (uint8_t scan = 0; scan < keys; ++scan)
            if (table[scan].kind == Kind::plain && table[scan].normal == letter)
                return KeyStroke{scan, false, true};
    }
    for (uint8_t scan = 0; scan < keys; ++scan) {
        const KeyInfo &k = table[scan];
        if (k.kind != Kind::plain) continue;
        // The main keys before the keypad's: '*' and '-' and '+' have both.
        if (k.normal == static_cast<char>(ch)) return KeyStroke{scan, false, false};
        if (k.shifted == static_cast<char>(ch)) return KeyStroke{scan, true, false};
    }
    return std::nullopt;
}

std::optional<KeyStroke> key_of_extended(uint8_t prefix, uint8_t code) {
    if (prefix == function_prefix && code == back_tab) return KeyStroke{0x0F, true, false};
    for (uint8_t scan = 0; scan < keys; ++scan) {
        const KeyInfo &k = table[scan];
        if (prefix == grey_prefix && k.kind == Kind::grey && scan == code)
            return KeyStroke{scan, false, false};
        if (prefix == function_prefix && k.kind == Kind::function) {
            if (k.code == code) return KeyStroke{scan, false, false};
            if (k.shifted_code == code) return KeyStroke{scan, true, false};
        }
    }
    return std::nullopt;
}

uint8_t key_of_usb_usage(int usage) {
    int main = usage - usb_first;
    if (main >= 0 && main < static_cast<int>(sizeof usb_main)) return usb_main[main];
    int modifier = usage - usb_modifier_first;
    if (modifier >= 0 && modifier < static_cast<int>(sizeof usb_modifiers))
        return usb_modifiers[modifier];
    return 0;
}

void Keyboard::press(uint8_t scan, bool characters) {
    if (scan == 0 || scan >= key::release_bit) return;
    held_[scan] = true;
    last_event_ = scan;
    if (characters) {
        bool shift = held_[key::left_shift] || held_[key::right_shift];
        push(bios_characters(scan, shift, held_[key::ctrl]));
    }
}

void Keyboard::release(uint8_t scan) {
    if (scan == 0 || scan >= key::release_bit) return;
    held_[scan] = false;
    last_event_ = scan | key::release_bit;
}

}  // namespace pc

#include "page_keys.h"

#include <cstdint>
#include <optional>

#include "cp437.h"

namespace pc {

namespace {

constexpr uint8_t grey_key = 0xE0;
constexpr uint8_t function_key = 0x00;

struct CharacterKey {
    std::string_view name;
    char ch;
};

constexpr CharacterKey character_keys[] = {
    {"Enter", 13},
    {"Backspace", 8},
    {"Tab", 9},
    {"Escape", 27},
};

struct TwoCharacterKey {
    std::string_view name;
    uint8_t prefix, scan;
};

constexpr TwoCharacterKey two_character_keys[] = {
    {"ArrowUp", grey_key, 0x48},    {"ArrowDown", grey_key, 0x50}, {"ArrowLeft", grey_key, 0x4B},
    {"ArrowRight", grey_key, 0x4D}, {"Home", grey_key, 0x47},      {"End", grey_key, 0x4F},
    {"PageUp", grey_key, 0x49},     {"PageDown", grey_key, 0x51},  {"Insert", grey_key, 0x52},
    {"Delete", grey_key, 0x53},     {"F1", function_key, 0x3B},    {"F2", function_key, 0x3C},
    {"F3", function_key, 0x3D},     {"F4", function_key, 0x3E},    {"F5", function_key, 0x3F},
    {"F6", function_key, 0x40},     {"F7", function_key, 0x41},    {"F8", function_key, 0x42},
    {"F9", function_key, 0x43},     {"F10", function_key, 0x44},   {"F11", function_key, 0x85},
    {"F12", function_key, 0x86},
};

// The one code point `key` is made of, if it is one well-formed UTF-8 character.
std::optional<char32_t> single_code_point(std::string_view key) {
    if (key.empty()) return std::nullopt;
    auto lead = static_cast<uint8_t>(key[0]);
    size_t length = lead < 0x80                   ? 1
                    : lead >= 0xC2 && lead < 0xE0 ? 2
                    : lead >= 0xE0 && lead < 0xF0 ? 3
                    : lead >= 0xF0 && lead < 0xF5 ? 4
                                                  : 0;
    if (length == 0 || key.size() != length) return std::nullopt;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        auto b = static_cast<uint8_t>(key[i]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        c = c << 6 | (b & 0x3F);
    }
    return c;
}

}  // namespace

std::string page_key_chars(std::string_view key, bool shift) {
    if (key == "Tab" && shift) return {static_cast<char>(function_key), 0x0F};
    for (const CharacterKey &k : character_keys) {
        if (k.name == key) return std::string(1, k.ch);
    }
    for (const TwoCharacterKey &k : two_character_keys) {
        if (k.name == key) return {static_cast<char>(k.prefix), static_cast<char>(k.scan)};
    }
    std::optional<char32_t> c = single_code_point(key);
    if (!c) return {};
    if (*c >= 0x20 && *c < 0x7F) return std::string(1, static_cast<char>(*c));
    if (std::optional<uint8_t> b = unicode_to_cp437(*c))
        return std::string(1, static_cast<char>(*b));
    return {};
}

}  // namespace pc

// Code page 437, the PC's character set: what the console's texts and keys are written in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// Code page 437 text in UTF-8. Bytes below 0x80 stay as they are.
std::string cp437_to_utf8(std::string_view text);

// The code page 437 character of a Unicode code point, if it has one (0x80 to 0xFF).
std::optional<uint8_t> unicode_to_cp437(char32_t c);

}  // namespace pc

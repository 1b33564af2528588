// printf's formatting into a string, for the consoles that put the text somewhere of their own.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>

namespace pc {

// The text `format` makes of `args`; nothing when the format cannot be applied.
std::optional<std::string> format_text(const char *format, va_list args);

}  // namespace pc

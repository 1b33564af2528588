// printf's formatting into a string, for the consoles that put the text somewhere of their own.
#pragma once

#include <cstdarg>
#include <string>

namespace pc {

// printf's formatting of `format` and `args` into `out`: the length, or negative when the
// format fails (`out` is then left empty).
int format_text(std::string &out, const char *format, va_list args);

}  // namespace pc

/*
 * Formats in two passes, the first to measure the text and the second to write it.
 */
#include "format.h"

#include <cstdio>
#include <vector>

namespace pc {

int format_text(std::string &out, const char *format, va_list args) {
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    out.clear();
    int n = std::vsnprintf(nullptr, 0, format, args);
    if (n < 0) {
        va_end(again);
        return n;
    }
    // vsnprintf also writes a closing null, so 3 characters need 4 bytes.
    std::vector<char> text(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    out.assign(text.data(), static_cast<size_t>(n));
    return n;
}

}  // namespace pc

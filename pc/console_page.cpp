// The console in the page: pc_printf's text goes onto the 80 x 25 screen the page shows,
// its code page 437 characters as the Unicode ones they are.
#include <emscripten.h>

#include <string>

#include "cp437.h"
#include "format.h"
#include "page.h"

namespace pc {

namespace {

EM_JS(void, page_show_text, (const char *utf8, int cursor_x, int cursor_y),
      { pincelPage.showText(UTF8ToString(utf8), cursor_x, cursor_y); });

}  // namespace

PageConsole::PageConsole() {
    show();
}

void PageConsole::clear_screen() {
    screen_.clear();
    show();
}

int PageConsole::print(const char *format, va_list args) {
    std::string text;
    int n = format_text(text, format, args);
    if (n < 0) return n;
    write(text);
    return n;
}

void PageConsole::write(std::string_view text) {
    screen_.write(text);
    show();
}

void PageConsole::show() const {
    std::string rows;
    for (int y = 0; y < text_rows; ++y) {
        if (y > 0) rows += '\n';
        rows += cp437_to_utf8(screen_.row(y));
    }
    page_show_text(rows.c_str(), screen_.cursor_x(), screen_.cursor_y());
}

}  // namespace pc

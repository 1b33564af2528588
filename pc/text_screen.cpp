/*
 * Turns a byte stream into a fixed grid of cells: each byte either moves the cursor or fills a
 * cell, and the wrap and scroll steps leave the cursor inside the grid before the next byte.
 */
#include "text_screen.h"

#include <algorithm>

namespace pc {

namespace {
constexpr uint8_t blank = ' ';
constexpr int tab_width = 8;
}  // namespace

void TextScreen::clear() {
    cells_.fill(blank);
    x_ = 0;
    y_ = 0;
}

void TextScreen::write(std::string_view text) {
    for (char ch : text) put(static_cast<uint8_t>(ch));
}

void TextScreen::put(uint8_t ch) {
    switch (ch) {
        case '\n':
            new_line();
            return;
        case '\r':
            x_ = 0;
            return;
        case '\b':
            x_ = std::max(x_ - 1, 0);
            return;
        case '\t':
            // Column 5 goes to 8; from 72 on the stop would be 80, so the cursor is held at 79 and
            // never wraps.
            x_ = std::min((x_ / tab_width + 1) * tab_width, text_columns - 1);
            return;
        case '\a':
            return;
        default:
            cells_[y_ * text_columns + x_] = ch;
            if (++x_ == text_columns) new_line();
    }
}

void TextScreen::new_line() {
    x_ = 0;
    if (y_ + 1 < text_rows) {
        ++y_;
        return;
    }
    std::copy(cells_.begin() + text_columns, cells_.end(), cells_.begin());
    std::fill(cells_.end() - text_columns, cells_.end(), blank);
}

}  // namespace pc

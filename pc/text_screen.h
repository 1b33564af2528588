// Mode 3's text screen as a page shows it: 80 x 25 cells of code page 437 and a cursor.
//
// Writing a byte: 0x0A moves to the start of the next line (the C library's text mode
// writes CR LF), 0x0D to the start of this one, 0x08 one cell back within the line, 0x09 to
// the next multiple of 8, 0x07 (the bell) does nothing; every other byte takes the cell
// under the cursor, which moves right and past column 79 to the next line. A move below
// line 24 scrolls the screen up one line, the new line blank.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "mode.h"

namespace pc {

class TextScreen {
  public:
    TextScreen() { clear(); }

    void clear();
    void write(std::string_view text);

    // Row `y`'s 80 characters, blanks included.
    std::string_view row(int y) const {
        return {reinterpret_cast<const char *>(cells_.data()) + y * text_columns, text_columns};
    }
    int cursor_x() const { return x_; }
    int cursor_y() const { return y_; }

  private:
    void put(uint8_t ch);
    void new_line();

    std::array<uint8_t, text_columns * text_rows> cells_;
    int x_ = 0, y_ = 0;
};

}  // namespace pc

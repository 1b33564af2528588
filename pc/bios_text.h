// The video BIOS's text services, interrupt 0x10 with registers, drawing characters from the
// adapter's 8 x 8 font into the frame buffer of mode 0x13.
//
// State: the cursor, a row and a column of a byte each as the BIOS keeps them (a program may
// put it off the screen), and the colour of DOS output (15 until a program gives 09h another).
//   00h set mode AL   -> the adapter's mode set; a mode it sets puts the cursor at 0, 0
//   02h set cursor    -> cursor = row DH, column DL
//   03h read cursor   -> DH, DL = the cursor; CX = 0x0607, the shape of the text cursor
//   09h write         -> AL, CX times from the cursor to the end of its row at most, in
//                        colour BL; the cursor stays; BL becomes DOS output's colour
//   0Ah write         -> the same, in DOS output's colour
//   0Eh teletype      -> AL in colour BL: 7 (bell) draws nothing; 8 (backspace) moves left
//                        but not past column 0; 10 (line feed) goes down a row; 13
//                        (carriage return) to column 0; any other is drawn at the cursor,
//                        which moves right and past the last column to the next row's
//                        start. Going down from the last row (or below) moves the picture
//                        up one row of 8 lines, clears the new bottom row to 0 and leaves
//                        the cursor on the last row.
//   0Fh read mode     -> AL = the mode, AH = its columns (40 or 80), BH = page 0
//   others            -> nothing
// In mode 0x13 the screen is 40 x 25 cells of 8 x 8 pixels; a cell is drawn whole, the
// character's pixels in the colour and the others 0. A cell off the screen is not drawn.
// Text mode's characters are the console's: there 09h and 0Ah change nothing, and 0Eh's
// character is the console's to write (machine.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "font.h"
#include "pc.h"
#include "vga.h"

namespace pc {

class BiosText {
  public:
    static constexpr int columns = screen_width / glyph_columns;
    static constexpr int rows = screen_height / glyph_rows;
    static constexpr int text_columns = 80;
    static constexpr uint8_t default_colour = 15;
    static constexpr uint8_t write_teletype = 0x0E;

    explicit BiosText(Vga &vga) : vga_(vga) {}

    void int10(pc_regs &r);
    // DOS output: `text` through the teletype in DOS output's colour, a C newline as a
    // carriage return and a line feed.
    void print(std::string_view text);

    uint8_t row() const { return row_; }
    uint8_t column() const { return column_; }
    uint8_t colour() const { return colour_; }

  private:
    void write(uint8_t c, uint8_t colour, uint16_t count);
    void teletype(uint8_t c, uint8_t colour);
    void new_line();
    void draw(int row, int column, uint8_t c, uint8_t colour);

    Vga &vga_;
    uint8_t row_ = 0, column_ = 0;
    uint8_t colour_ = default_colour;
};

}  // namespace pc

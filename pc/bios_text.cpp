// The BIOS text services on the graphics screen: the cursor, the cells and the scroll.
#include "bios_text.h"

#include <cstring>

#include "mode.h"

namespace pc {

namespace {

// Answers the video interrupt by the service number in AH and paints glyphs straight into the
// adapter's memory. Teletype output from int10 and from print goes through the same cursor and row
// scroll, while write repeats a character along a row without moving the cursor. Both end in draw,
// which drops cells off the screen; in text mode neither changes anything.
constexpr uint8_t set_mode = 0x00;
constexpr uint8_t set_cursor = 0x02;
constexpr uint8_t read_cursor = 0x03;
constexpr uint8_t write_with_colour = 0x09;
constexpr uint8_t write_character = 0x0A;
constexpr uint8_t read_mode = 0x0F;

constexpr uint16_t cursor_shape = 0x0607;

constexpr uint8_t bell = 7, backspace = 8, line_feed = 10, carriage_return = 13;

constexpr int row_bytes = screen_width * glyph_rows;

uint8_t high(uint16_t r) {
    return static_cast<uint8_t>(r >> 8);
}

uint8_t low(uint16_t r) {
    return static_cast<uint8_t>(r & 0xFF);
}

uint16_t word(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>(high << 8 | low);
}

}  // namespace

void BiosText::int10(pc_regs &r) {
    switch (high(r.ax)) {
        case set_mode:
            vga_.int10(set_mode, low(r.ax));
            if (Vga::sets_mode(low(r.ax))) row_ = column_ = 0;
            break;
        case set_cursor:
            row_ = high(r.dx);
            column_ = low(r.dx);
            break;
        case read_cursor:
            r.dx = word(row_, column_);
            r.cx = cursor_shape;
            break;
        case write_with_colour:
            colour_ = low(r.bx);
            write(low(r.ax), colour_, r.cx);
            break;
        case write_character:
            write(low(r.ax), colour_, r.cx);
            break;
        // BL colours this character alone; unlike 09h's, it is not kept for print.
        case write_teletype:
            teletype(low(r.ax), low(r.bx));
            break;
        case read_mode: {
            uint8_t mode = vga_.mode();
            r.ax = word(mode == mode_graphics ? columns : text_columns, mode);
            // Only BH, the page, is set; BL goes back as it came.
            r.bx = word(0, low(r.bx));
            break;
        }
        default:
            break;
    }
}

void BiosText::print(std::string_view text) {
    for (char c : text) {
        auto byte = static_cast<uint8_t>(c);
        if (byte == line_feed) teletype(carriage_return, colour_);
        teletype(byte, colour_);
    }
}

void BiosText::write(uint8_t c, uint8_t colour, uint16_t count) {
    if (vga_.mode() != mode_graphics) return;
    // From column 38 a count of 5 ends at min(40, 43), so two cells are drawn; a count of 0 or a
    // column past the edge draws none.
    int end = std::min(columns, column_ + static_cast<int>(count));
    for (int column = column_; column < end; ++column) draw(row_, column, c, colour);
}

void BiosText::teletype(uint8_t c, uint8_t colour) {
    if (vga_.mode() != mode_graphics) return;
    switch (c) {
        case bell:
            break;
        case backspace:
            if (column_ > 0) --column_;
            break;
        case line_feed:
            new_line();
            break;
        case carriage_return:
            column_ = 0;
            break;
        default:
            draw(row_, column_, c, colour);
            // The sum is an int, so a cursor set to column 255 gives 256 and wraps to the next
            // row, where a byte would have rolled over to 0.
            if (column_ + 1 >= columns) {
                column_ = 0;
                new_line();
            } else {
                ++column_;
            }
            break;
    }
}

void BiosText::new_line() {
    if (row_ + 1 < rows) {
        ++row_;
        return;
    }
    unsigned char *memory = vga_.memory();
    // Source and destination overlap, which memcpy does not allow.
    std::memmove(memory, memory + row_bytes, screen_bytes - row_bytes);
    std::memset(memory + screen_bytes - row_bytes, 0, row_bytes);
    row_ = rows - 1;
}

void BiosText::draw(int row, int column, uint8_t c, uint8_t colour) {
    if (row >= rows || column >= columns) return;
    // Row 2, column 3 starts at 2 * 2560 + 3 * 8 = 5144.
    unsigned char *cell = vga_.memory() + row * row_bytes + column * glyph_columns;
    for (int y = 0; y < glyph_rows; ++y) {
        uint8_t bits = font_8x8[c * glyph_rows + y];
        for (int x = 0; x < glyph_columns; ++x) {
            // Bit 7 is the leftmost pixel: 0x81 lights x = 0 and x = 7.
            cell[y * screen_width + x] = (bits & (0x80 >> x)) ? colour : 0;
        }
    }
}

}  // namespace pc

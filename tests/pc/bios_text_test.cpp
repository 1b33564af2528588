// The BIOS text services on a bare adapter with a manual clock: what each function draws into
// the frame buffer, where the cursor goes, and nothing written beyond the 64000 bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bios_text.h"
#include "clock.h"
#include "font.h"
#include "pc.h"
#include "support/recording_bus.h"
#include "support/scratch.h"
#include "vga.h"

namespace {

using pc::BiosText;
using Page = std::vector<unsigned char>;

constexpr int width = 320;

// A screen in mode 0x13 whose every byte differs from its neighbours', so that a stray
// write shows.
struct Screen {
    testing_support::GuardedPage page;
    pc::ManualClock clock;
    pc::Vga vga{page.data(), clock};
    BiosText bios{vga};

    Screen() {
        call(0x0013);
        for (int i = 0; i < 64000; ++i) page.data()[i] = static_cast<unsigned char>(i * 7 + 1);
    }

    pc_regs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        pc_regs r{ax, bx, cx, dx};
        bios.int10(r);
        return r;
    }
    void cursor(int row, int column) {
        call(0x0200, 0, 0, static_cast<uint16_t>(row << 8 | column));
    }
    // Row and column as 03h reads them.
    std::pair<int, int> where() {
        pc_regs r = call(0x0300);
        return {r.dx >> 8, r.dx & 0xFF};
    }
    void teletype(const std::string &text, uint8_t colour = 15) {
        for (char c : text) call(static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c)), colour);
    }
    Page pixels() const { return page.contents(); }
};

// `before` with character `c` drawn whole at a cell, as the font has it.
Page with_cell(Page before, int row, int column, uint8_t c, uint8_t colour) {
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            bool set = pc::font_8x8[c * 8 + y] & (0x80 >> x);
            before[(row * 8 + y) * width + column * 8 + x] = set ? colour : 0;
        }
    }
    return before;
}

TEST(BiosText, WriteDrawsExactlyTheFontsPixelsAndKeepsTheCursor) {
    Screen s;
    Page before = s.pixels();
    s.cursor(5, 12);
    s.call(0x0941, 0x002C, 1);
    EXPECT_EQ(s.pixels(), with_cell(before, 5, 12, 'A', 0x2C));
    EXPECT_EQ(s.where(), std::make_pair(5, 12));
}

TEST(BiosText, WriteRepeatsToTheEndOfTheRowAtMost) {
    struct Case {
        int column;
        uint16_t count;
        int cells;
    };
    for (Case c : {Case{10, 3, 3}, Case{38, 1000, 2}, Case{0, 0, 0}, Case{0, 40, 40}}) {
        Screen s;
        Page expected = s.pixels();
        for (int i = 0; i < c.cells; ++i) expected = with_cell(expected, 7, c.column + i, 0xDB, 9);
        s.cursor(7, c.column);
        s.call(0x09DB, 9, c.count);
        EXPECT_EQ(s.pixels(), expected) << c.column << " " << c.count;
    }
}

// 0Ah has no colour of its own: it takes the last one 09h had, 15 before any.
TEST(BiosText, WriteWithoutColourTakesTheLastColourGiven) {
    Screen s;
    Page expected = with_cell(s.pixels(), 0, 0, 'a', 15);
    s.call(0x0A61, 0x0033, 1);
    EXPECT_EQ(s.pixels(), expected);
    s.call(0x0962, 0x0021, 1);
    s.cursor(0, 1);
    s.call(0x0A63, 0, 1);
    EXPECT_EQ(s.pixels(), with_cell(with_cell(expected, 0, 0, 'b', 0x21), 0, 1, 'c', 0x21));
}

TEST(BiosText, TeletypeDrawsAndMovesOnWrappingAtColumn40) {
    Screen s;
    Page before = s.pixels();
    s.cursor(3, 38);
    s.teletype("xyz", 0x40);
    Page expected = with_cell(with_cell(before, 3, 38, 'x', 0x40), 3, 39, 'y', 0x40);
    EXPECT_EQ(s.pixels(), with_cell(expected, 4, 0, 'z', 0x40));
    EXPECT_EQ(s.where(), std::make_pair(4, 1));
}

TEST(BiosText, TeletypeControlCharactersMoveTheCursorAndDrawNothing) {
    struct Case {
        int row, column;
        char c;
        int to_row, to_column;
    };
    const Case cases[] = {{7, 10, '\r', 7, 0},  {7, 10, '\n', 8, 10}, {7, 10, '\b', 7, 9},
                          {7, 0, '\b', 7, 0},   {7, 10, '\a', 7, 10}, {0, 39, '\n', 1, 39},
                          {24, 5, '\r', 24, 0}, {0, 0, '\r', 0, 0}};
    for (const Case &c : cases) {
        Screen s;
        Page before = s.pixels();
        s.cursor(c.row, c.column);
        s.teletype(std::string(1, c.c));
        EXPECT_EQ(s.where(), std::make_pair(c.to_row, c.to_column)) << int(c.c);
        EXPECT_EQ(s.pixels(), before) << int(c.c);
    }
}

// From the last row, a line feed or a wrap moves the picture up 8 lines; the new bottom row
// is colour 0.
TEST(BiosText, TeletypeScrollsAtRow25) {
    for (std::string text : {"\n", "Z"}) {
        Screen s;
        Page before = s.pixels();
        s.cursor(24, 39);
        s.teletype(text, 0x0C);
        Page drawn = text == "Z" ? with_cell(before, 24, 39, 'Z', 0x0C) : before;
        Page expected(drawn.begin() + 8 * width, drawn.end());
        expected.resize(64000, 0);
        EXPECT_EQ(s.pixels(), expected) << text;
        EXPECT_EQ(s.where(), std::make_pair(24, text == "Z" ? 0 : 39));
    }
}

TEST(BiosText, ReadCursorGivesBackWhatWasSet) {
    Screen s;
    for (auto [row, column] : {std::pair{0, 0}, {24, 39}, {12, 20}, {25, 40}, {255, 255}}) {
        s.cursor(row, column);
        pc_regs r = s.call(0x0300, 0x1234);
        EXPECT_EQ(r.dx, row << 8 | column);
        EXPECT_EQ(r.cx, 0x0607);
        EXPECT_EQ(r.bx, 0x1234);
    }
}

// Whatever the cursor and the count, every write stays inside the frame buffer, and a cell
// off the screen leaves it as it was.
TEST(BiosText, ACursorOffTheScreenDrawsNothing) {
    for (auto [row, column] : {std::pair{25, 0}, {0, 40}, {200, 100}, {255, 255}}) {
        Screen s;
        Page before = s.pixels();
        s.cursor(row, column);
        s.call(0x09DB, 0x000F, 0xFFFF);
        s.call(0x0ADB, 0, 0xFFFF);
        EXPECT_EQ(s.pixels(), before) << row << "," << column;
        // The teletype's first character is off the screen; the next ones wrap or scroll on.
        s.teletype(std::string(300, '\xDB'));
        EXPECT_TRUE(s.page.guards_intact()) << row << "," << column;
    }
}

TEST(BiosText, ReadModeGivesTheModeAndItsColumns) {
    Screen s;
    EXPECT_EQ(s.call(0x0F00, 0x0533).ax, 0x2813);
    EXPECT_EQ(s.call(0x0F00, 0x0533).bx, 0x0033);
    s.call(0x0003);
    EXPECT_EQ(s.call(0x0F00).ax, 0x5003);
}

TEST(BiosText, ASetModePutsTheCursorHomeAndOtherFunctionsChangeNothing) {
    Screen s;
    s.cursor(9, 9);
    s.call(0x0012);
    EXPECT_EQ(s.where(), std::make_pair(9, 9)) << "a mode the adapter does not set";
    s.call(0x0093);
    EXPECT_EQ(s.where(), std::make_pair(0, 0));

    s.cursor(9, 9);
    Page before = s.pixels();
    for (uint16_t ah : {0x01, 0x05, 0x06, 0x08, 0x0B, 0x10, 0x13, 0xFF}) {
        pc_regs r = s.call(static_cast<uint16_t>(ah << 8 | 0x41), 0x0F, 5, 0x0101);
        EXPECT_EQ(r.ax, ah << 8 | 0x41);
        EXPECT_EQ(r.bx, 0x0F);
        EXPECT_EQ(r.cx, 5);
        EXPECT_EQ(r.dx, 0x0101);
    }
    EXPECT_EQ(s.pixels(), before);
    EXPECT_EQ(s.where(), std::make_pair(9, 9));
}

// Text mode's characters are the console's: nothing goes into the frame buffer.
TEST(BiosText, InTextModeNothingIsDrawn) {
    Screen s;
    s.call(0x0003);
    Page before = s.pixels();
    s.call(0x0941, 0x0F, 3);
    s.call(0x0A41, 0, 3);
    s.teletype("AB\n");
    EXPECT_EQ(s.pixels(), before);
    EXPECT_EQ(s.where(), std::make_pair(0, 0));
}

// DOS output: a C newline is a carriage return and a line feed, in the colour 09h last had.
TEST(BiosText, PrintIsTeletypeInDosOutputsColour) {
    Screen s;
    Page before = s.pixels();
    s.cursor(2, 37);
    s.bios.print("ab\nc");
    Page expected = with_cell(with_cell(before, 2, 37, 'a', 15), 2, 38, 'b', 15);
    expected = with_cell(expected, 3, 0, 'c', 15);
    EXPECT_EQ(s.pixels(), expected);
    s.call(0x0920, 0x0055, 0);
    s.bios.print("d");
    EXPECT_EQ(s.pixels(), with_cell(expected, 3, 1, 'd', 0x55));
}

// The font is code page 437's: shapes that no other code page has in those places.
TEST(Font, IsCodePage437) {
    auto glyph = [](int c) {
        return std::vector<uint8_t>(pc::font_8x8.begin() + c * 8, pc::font_8x8.begin() + c * 8 + 8);
    };
    auto mirrored = [](std::vector<uint8_t> rows) {
        for (uint8_t &r : rows) {
            uint8_t m = 0;
            for (int x = 0; x < 8; ++x) m |= ((r >> x) & 1) << (7 - x);
            r = m;
        }
        return rows;
    };
    EXPECT_EQ(glyph(0x20), std::vector<uint8_t>(8, 0x00));
    EXPECT_EQ(glyph(0xDB), std::vector<uint8_t>(8, 0xFF)) << "full block";
    EXPECT_EQ(glyph(0xDC), (std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(glyph(0xDF), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(glyph(0xAF), mirrored(glyph(0xAE))) << "» is « mirrored";
    EXPECT_EQ(glyph(0x9D), mirrored(glyph(0x9D))) << "¥ is symmetric";
    EXPECT_NE(glyph(0x9B), mirrored(glyph(0x9B))) << "¢ is not";
    EXPECT_NE(glyph(0xA4), glyph('n')) << "ñ";
    EXPECT_NE(glyph('A'), std::vector<uint8_t>(8, 0x00));
}

// A bus with only the mode set (here the bare adapter behind a recorder) takes AH = 0 and
// leaves the rest.
TEST(BiosTextOnTheBus, ABusWithoutTextServicesTakesOnlyTheModeSet) {
    pincel_test::RecordedMachine m;
    pc_regs r{0x0E41, 0x000F, 0, 0};
    pc_int10_regs(&r);
    r = {0x0013, 0, 0, 0};
    pc_int10_regs(&r);
    EXPECT_EQ(m.bus.bios.size(), 1u);
    EXPECT_EQ(m.vga.mode(), 0x13);
}

}  // namespace

// The text screen the page shows: where each byte of the console's text lands.
#include <gtest/gtest.h>

#include <string>

#include "text_screen.h"

namespace {

using pc::TextScreen;

// On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an empty
// string. Spaces written at the end of a row are cut off too, which is why the tests check the
// cursor as well.
std::string trimmed_row(const TextScreen &s, int y) {
    std::string row(s.row(y));
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

struct WriteCase {
    const char *name;
    std::string text;
    std::string row0, row1;
    int x, y;
};

class TextScreenWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(TextScreenWrite, PutsEachByteWhereThePcConsoleDoes) {
    const WriteCase &c = GetParam();
    TextScreen s;
    s.write(c.text);
    EXPECT_EQ(trimmed_row(s, 0), c.row0);
    EXPECT_EQ(trimmed_row(s, 1), c.row1);
    EXPECT_EQ(s.cursor_x(), c.x);
    EXPECT_EQ(s.cursor_y(), c.y);
}

// The lambda turns each case's name into the test's name, so a name has to be unique and made of
// letters and digits. In the tab case the tab takes the cursor from column 1 to 8, 'b' lands there
// and the cursor ends at 9.
INSTANTIATE_TEST_SUITE_P(
    Bytes, TextScreenWrite,
    testing::Values(WriteCase{"Plain", "Hola", "Hola", "", 4, 0},
                    WriteCase{"NewLineStartsTheNextLine", "ab\ncd", "ab", "cd", 2, 1},
                    WriteCase{"CarriageReturnOverwrites", "abc\rX", "Xbc", "", 1, 0},
                    WriteCase{"BackspaceStopsAtTheLeftEdge", "a\b\bZ", "Z", "", 1, 0},
                    WriteCase{"TabGoesToTheNextEighth", "a\tb", "a       b", "", 9, 0},
                    WriteCase{"BellShowsNothing", "a\ab", "ab", "", 2, 0},
                    WriteCase{"CodePage437Kept", "peque\xA4o", "peque\xA4o", "", 7, 0},
                    WriteCase{"Column80WrapsToTheNextLine", std::string(80, 'x') + "y",
                              std::string(80, 'x'), "y", 1, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TextScreen, ALineBelowTheLastScrollsUp) {
    TextScreen s;
    // The newline after "24" would put the cursor on row 25, so everything moves up once: "1" is
    // on row 0, "24" on row 23, and row 24 is blank.
    for (int i = 0; i < 25; ++i) s.write(std::to_string(i) + "\n");
    EXPECT_EQ(trimmed_row(s, 0), "1");
    EXPECT_EQ(trimmed_row(s, 23), "24");
    EXPECT_EQ(trimmed_row(s, 24), "");
    EXPECT_EQ(s.cursor_y(), 24);
}

TEST(TextScreen, ATabNeverLeavesTheLine) {
    TextScreen s;
    // From column 78 the next tab stop would be 80, off the row. The tab stops at 79 instead, 'z'
    // fills that last column, and only then does the cursor wrap to row 1.
    s.write(std::string(78, ' ') + "\tz");
    EXPECT_EQ(trimmed_row(s, 0), std::string(79, ' ') + "z");
    EXPECT_EQ(s.cursor_y(), 1);
}

TEST(TextScreen, ClearBlanksEverythingAndHomesTheCursor) {
    TextScreen s;
    s.write("abc\ndef");
    s.clear();
    for (int y = 0; y < 25; ++y) EXPECT_EQ(s.row(y), std::string(80, ' '));
    EXPECT_EQ(s.cursor_x(), 0);
    EXPECT_EQ(s.cursor_y(), 0);
}

}  // namespace

// pc_printf as a program meets it, in a probe program on the live machine: in mode 0x13 the
// text is drawn on the screen in colour 15 and nothing reaches the terminal; after the switch
// back to text mode it prints to the terminal again, and so does the teletype.
#include <gtest/gtest.h>

#include <string>

#include "font.h"
#include "support/png_file.h"
#include "support/pty_process.h"
#include "support/scratch.h"

namespace {

using testing_support::Milliseconds;

TEST(GraphicsPrintf, DrawsOnTheScreenThenTheTerminalHasItAgain) {
    testing_support::TempFolder folder;
    auto shot = folder.path() / "shot.png";
    auto run = testing_support::run_plain(
        {PC_PROBE_PATH,
         folder.path().string(),
         {"PROBE=graphics_text", "PINCEL_DISPLAY=none", "PINCEL_SCREENSHOT=" + shot.string()}},
        Milliseconds{5000});
    ASSERT_TRUE(run.ending);
    EXPECT_EQ(testing_support::describe(*run.ending), testing_support::describe({}));
    EXPECT_EQ(run.out, "ready\ntext again\nni\xA4o\r\n");

    // The newline is DOS's: the second line starts at the left.
    const std::string lines[] = {"Puntos: 10", "ni\xA4o"};
    auto png = testing_support::read_png(shot);
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width, 320);
    ASSERT_EQ(png->height, 200);
    int wrong = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            int row = y / 8, column = x / 8;
            bool set = false;
            if (row < 2 && column < static_cast<int>(lines[row].size())) {
                auto c = static_cast<uint8_t>(lines[row][column]);
                set = pc::font_8x8[c * 8 + y % 8] & (0x80 >> (x % 8));
            }
            // Colour 15 of the default palette is white.
            const uint8_t *rgb = &png->bytes[(y * 320 + x) * 3];
            wrong += rgb[0] != (set ? 255 : 0) || rgb[1] != rgb[0] || rgb[2] != rgb[0];
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

// Screenshots read back with libpng: what the screen shows, through the DAC.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "display.h"
#include "screenshot.h"
#include "support/png_file.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

using testing_support::TempFolder;

// Every index on the screen, with a palette whose every entry differs.
pc::Frame test_frame() {
    pc::Frame f{};
    // XOR of column and row, cut to eight bits: row 0 alone runs through all 256 indexes, and
    // column 300 there gives 300 - 256 = 44. Neighbouring rows differ, so a shifted or swapped row
    // shows up.
    for (int i = 0; i < 64000; ++i) f.pixels[i] = static_cast<uint8_t>((i % 320) ^ (i / 320));
    // The remainder keeps each value in the DAC's range of 0 to 63. Entry 1 is 22, 29, 36: the
    // three channels of an entry always differ, so swapped red and blue are noticed.
    for (int i = 0; i < 768; ++i) f.dac[i] = static_cast<uint8_t>((i * 7 + i / 3) % 64);
    return f;
}

TEST(Screenshot, IsTheFrameThroughItsDacPixelForPixel) {
    TempFolder dir;
    const pc::Frame f = test_frame();
    const fs::path path = dir.path() / "shot.png";
    ASSERT_TRUE(pc::write_screenshot(path.string(), f));
    const auto png = testing_support::read_png(path);
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width, 320);
    ASSERT_EQ(png->height, 200);
    ASSERT_EQ(png->file_format, unsigned(PNG_FORMAT_RGB)) << "8-bit RGB, no alpha";
    // Mismatches are counted and checked once, so a wrong picture gives one failure instead of up
    // to 192000.
    int wrong = 0;
    for (int i = 0; i < 64000; ++i) {
        const uint8_t *entry = &f.dac[f.pixels[i] * 3];
        for (int c = 0; c < 3; ++c) wrong += png->bytes[i * 3 + c] != pc::expand6(entry[c]);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "only the picture is left in the folder";
}

TEST(Screenshot, ReplacesAnEarlierOne) {
    TempFolder dir;
    const fs::path path = dir.path() / "shot.png";
    pc::Frame black{};
    ASSERT_TRUE(pc::write_screenshot(path.string(), test_frame()));
    // Entry 0 of the first picture is 0, 7, 14, not black, so any pixel kept from it breaks the
    // comparison with zeros.
    ASSERT_TRUE(pc::write_screenshot(path.string(), black));
    const auto png = testing_support::read_png(path);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->bytes, std::vector<uint8_t>(64000 * 3, 0));
}

TEST(Screenshot, IntoAMissingFolderFailsAndLeavesNothing) {
    TempFolder dir;
    EXPECT_FALSE(pc::write_screenshot((dir.path() / "none" / "shot.png").string(), test_frame()));
    // An empty folder also shows that the missing subfolder was not created on the way.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace

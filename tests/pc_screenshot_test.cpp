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

namespace {

namespace fs = std::filesystem;

// Writes frames with pc::write_screenshot and decodes the PNG with libpng, so the check does not
// rest on the writer's own code. Each test makes a TempDir, which lives until the test returns.
// read_png reports failure through its defaults (width 0, colour type -1, empty rgb), so tests
// must assert the shape or size before indexing rgb.
struct Png {
    int width = 0, height = 0, colour_type = -1, bit_depth = 0;
    std::vector<unsigned char> rgb;
};

Png read_png(const fs::path &path) {
    Png out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here; a fresh Png is returned so that a half-read
    // picture never passes for a whole one.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return Png{};
    }
    png_init_io(png, f);
    png_read_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.colour_type = png_get_color_type(png, info);
    out.bit_depth = png_get_bit_depth(png, info);
    // Any other format leaves rgb empty. For 320 x 200 it holds 192000 bytes, and row 1 starts at
    // byte 960.
    if (out.colour_type == PNG_COLOR_TYPE_RGB && out.bit_depth == 8) {
        out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
        for (int y = 0; y < out.height; ++y)
            png_read_row(png, &out.rgb[y * out.width * 3], nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return out;
}

struct TempDir {
    TempDir() {
        // mkdtemp overwrites the six X's in place, so the name must be a writable string.
        std::string name = (fs::temp_directory_path() / "pincel-shot-XXXXXX").string();
        path = mkdtemp(name.data());
    }
    // Runs on a failed ASSERT too, which returns early from the test.
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// Every index on the screen, with a palette whose every entry differs.
pc::Frame test_frame() {
    pc::Frame f{};
    // Column 319 of row 1 gives 319 ^ 1 = 318, stored as 62.
    for (int i = 0; i < 64000; ++i) f.pixels[i] = static_cast<uint8_t>((i % 320) ^ (i / 320));
    // The remainder keeps components within 6 bits: entry 1 is 22, 29, 36.
    for (int i = 0; i < 768; ++i) f.dac[i] = static_cast<uint8_t>((i * 7 + i / 3) % 64);
    return f;
}

TEST(Screenshot, IsTheFrameThroughItsDacPixelForPixel) {
    TempDir dir;
    const pc::Frame f = test_frame();
    const fs::path path = dir.path / "shot.png";
    ASSERT_TRUE(pc::write_screenshot(path.string(), f));
    const Png png = read_png(path);
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 200);
    ASSERT_EQ(png.colour_type, PNG_COLOR_TYPE_RGB);
    ASSERT_EQ(png.bit_depth, 8);
    // Mismatches are counted, so a broken picture gives one failure, not thousands.
    int wrong = 0;
    for (int i = 0; i < 64000; ++i) {
        const uint8_t *entry = &f.dac[f.pixels[i] * 3];
        for (int c = 0; c < 3; ++c) wrong += png.rgb[i * 3 + c] != pc::expand6(entry[c]);
    }
    EXPECT_EQ(wrong, 0);
    // A leftover temporary file would make this 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1)
        << "only the picture is left in the folder";
}

TEST(Screenshot, ReplacesAnEarlierOne) {
    TempDir dir;
    const fs::path path = dir.path / "shot.png";
    pc::Frame black{};
    ASSERT_TRUE(pc::write_screenshot(path.string(), test_frame()));
    ASSERT_TRUE(pc::write_screenshot(path.string(), black));
    const Png png = read_png(path);
    ASSERT_EQ(png.rgb.size(), 64000u * 3);
    EXPECT_EQ(png.rgb, std::vector<unsigned char>(64000 * 3, 0));
}

TEST(Screenshot, IntoAMissingFolderFailsAndLeavesNothing) {
    TempDir dir;
    // The parent folder "none" is never created, and the writer must not create it either.
    EXPECT_FALSE(pc::write_screenshot((dir.path / "none" / "shot.png").string(), test_frame()));
    EXPECT_TRUE(fs::is_empty(dir.path));
}

}  // namespace

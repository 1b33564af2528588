// PCX loaders: files saved by ImageMagick, Pillow, ffmpeg and netpbm, checked against what
// each tool decodes from its own file, and small hand-made files for the header tests and
// the run-length corner cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pincel.h"
#include "support/failing_allocator.h"
#include "support/files.h"
#include "support/pcx_reference.h"
#include "support/scratch.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Paleta = std::vector<int8_t>;

// Bytes in a page of 320 x 200 pixels, one byte a pixel.
constexpr int page = 64000;
constexpr unsigned char fill = 0x11;
// Palettes are filled with this before a load, so a refused file can be shown to have changed
// nothing.
constexpr int8_t untouched = 0x2A;

// The two literals are joined by the compiler, so PINCEL_SOURCE_DIR has to be defined as a quoted
// string.
const std::string fixtures = PINCEL_SOURCE_DIR "/tests/fixtures/pcx/";

Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that does not open is recorded as a failure but does not stop the test. The result is
    // then empty, and the comparison in the caller fails as well.
    EXPECT_TRUE(in) << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

using testing_support::GuardedPage;
using testing_support::pcx_head;
using testing_support::PcxHead;

// A file in a folder of the test's own, removed afterwards.
struct TempFile {
    explicit TempFile(const Bytes &bytes) : path(folder.file("picture.pcx", bytes)) {}
    // Has to stay declared before `path`: members are initialised in the order of declaration, and
    // the path comes from a file written into this folder.
    testing_support::TempFolder folder;
    std::string path;
};

using testing_support::open_descriptors;

struct Block {
    int ancho, alto;
    Bytes pixels;
};

// Takes apart the block CargaPcx returns: width and height as 16-bit numbers, low byte first, then
// the pixels without gaps. A width of 320 is stored as 0x40, 0x01. The pixels are copied, so the
// caller can free the block straight away.
Block block_of(const t_imagen *b) {
    int ancho = b[0] | b[1] << 8;
    int alto = b[2] | b[3] << 8;
    return {ancho, alto, Bytes(b + 4, b + 4 + ancho * alto)};
}

// The pixels of an ancho x alto picture at (0, 0) of a page.
Bytes top_left(const Bytes &p, int ancho, int alto) {
    Bytes out;
    for (int y = 0; y < alto; ++y) {
        // Rows of a page lie 320 bytes apart whatever the width of the picture, so row 2 begins at
        // byte 640.
        out.insert(out.end(), p.begin() + y * 320, p.begin() + y * 320 + ancho);
    }
    return out;
}

// A page of `fill` with an ancho x alto picture at (0, 0).
Bytes page_with(const Bytes &pixels, int ancho, int alto) {
    Bytes p(page, fill);
    for (int y = 0; y < alto; ++y) {
        // The source rows follow each other directly, ancho bytes apart, while those of the page
        // are 320 apart. This is the reverse of top_left, with `fill` wherever the picture does
        // not reach.
        std::copy_n(pixels.begin() + y * ancho, ancho, p.begin() + y * 320);
    }
    return p;
}

// Files written by real tools

struct ToolFile {
    // Names the test and is also the stem of the fixture files: .pcx for the picture, then .idx
    // and .pal, or .rgb, for the tool's reading of it.
    const char *name;
    int ancho, alto;
    bool indexed;  // the tool gives indices and palette, else only colours
};

// GoogleTest calls this to show the parameter in its messages; without it the struct would be
// printed as raw bytes.
void PrintTo(const ToolFile &f, std::ostream *os) {
    *os << f.name;
}

// Compares a decoded picture with the tool's own reading of the file: the same indices and
// palette when it gives them, else the same colour at every pixel, 8-bit >> 2.
void expect_as_the_tool_decodes(const ToolFile &f, const Bytes &pixels, const Paleta &paleta) {
    const std::string stem = fixtures + f.name;
    // Checked first because the loop over the colours takes its length from `pixels`. A failed
    // ASSERT leaves only this helper, so the calling test carries on with its own checks.
    ASSERT_EQ(pixels.size(), static_cast<size_t>(f.ancho * f.alto));
    if (f.indexed) {
        EXPECT_EQ(pixels, read_file(stem + ".idx"));
        Bytes pal = read_file(stem + ".pal");
        ASSERT_EQ(pal.size(), 768u);
        // The tool's palette has eight bits a component and the loader's has six, so 255 must have
        // become 63 and 130 become 32.
        for (int i = 0; i < 768; ++i) ASSERT_EQ(paleta[i], pal[i] >> 2) << "palette byte " << i;
        return;
    }
    Bytes rgb = read_file(stem + ".rgb");
    ASSERT_EQ(rgb.size(), 3 * pixels.size());
    for (size_t p = 0; p < pixels.size(); ++p) {
        for (int k = 0; k < 3; ++k) {
            // Without the tool's indices only the resulting colours can be compared. A pixel of
            // index 7 is looked up in palette bytes 21 to 23 and compared with its three bytes of
            // the .rgb file.
            ASSERT_EQ(paleta[3 * pixels[p] + k], rgb[3 * p + k] >> 2)
                << "pixel " << p % f.ancho << ", " << p / f.ancho << " component " << k;
        }
    }
}

class ToolFiles : public testing::TestWithParam<ToolFile> {};

TEST_P(ToolFiles, CargaPcxDecodesAsTheWriterDoes) {
    const ToolFile &f = GetParam();
    Paleta paleta(768, untouched);
    t_imagen *block = nullptr;
    ASSERT_EQ(CargaPcx((fixtures + f.name + ".pcx").c_str(), paleta.data(), &block), 1);
    ASSERT_NE(block, nullptr);
    Block b = block_of(block);
    // The block belongs to the caller and is released with free. block_of has copied what the
    // checks below need.
    std::free(block);
    EXPECT_EQ(b.ancho, f.ancho);
    EXPECT_EQ(b.alto, f.alto);
    expect_as_the_tool_decodes(f, b.pixels, paleta);
}

TEST_P(ToolFiles, LoadPcxDecodesAsTheWriterDoes) {
    const ToolFile &f = GetParam();
    Paleta paleta(768, untouched);
    GuardedPage p;
    ASSERT_EQ(LoadPcx((fixtures + f.name + ".pcx").c_str(), 0, 0, paleta.data(), p.data()), 1);
    Bytes pixels = top_left(p.contents(), f.ancho, f.alto);
    expect_as_the_tool_decodes(f, pixels, paleta);
    // Builds a fresh page from the pixels just taken off this one. The picture agrees by
    // construction, so a difference can only be a byte outside it that is no longer `fill`.
    EXPECT_EQ(p.contents(), page_with(pixels, f.ancho, f.alto)) << "written beside the picture";
    EXPECT_TRUE(p.guards_intact());
}

// Pillow and ffmpeg pad odd lines to an even length, ImageMagick and netpbm do not.
// ImageMagick's greyscale picture is one made as the README tells.
INSTANTIATE_TEST_SUITE_P(Writers, ToolFiles,
                         testing::Values(ToolFile{"imagemagick_64x40", 64, 40, false},
                                         ToolFile{"imagemagick_101x51", 101, 51, false},
                                         ToolFile{"pillow_64x40", 64, 40, true},
                                         ToolFile{"pillow_101x51", 101, 51, true},
                                         ToolFile{"ffmpeg_64x40", 64, 40, true},
                                         ToolFile{"ffmpeg_101x51", 101, 51, true},
                                         ToolFile{"netpbm_64x40", 64, 40, false},
                                         ToolFile{"netpbm_101x51", 101, 51, false},
                                         ToolFile{"imagemagick_grey_101x51", 101, 51, false}),
                         [](const auto &info) { return std::string(info.param.name); });

class OtherPcxKinds : public testing::TestWithParam<const char *> {};

TEST_P(OtherPcxKinds, AreRefusedByBothLoaders) {
    const std::string path = fixtures + GetParam() + ".pcx";
    Paleta paleta(768, untouched);
    GuardedPage p;
    EXPECT_EQ(LoadPcx(path.c_str(), 0, 0, paleta.data(), p.data()), -1);
    EXPECT_EQ(p.contents(), Bytes(page, fill));
    // An address that is not null and is never read through. It tells a pointer left alone apart
    // from one set to null.
    t_imagen *block = reinterpret_cast<t_imagen *>(&paleta);
    EXPECT_EQ(CargaPcx(path.c_str(), paleta.data(), &block), -1);
    EXPECT_EQ(block, reinterpret_cast<t_imagen *>(&paleta));
    // Holds for both calls together, since the same palette was passed to each.
    EXPECT_EQ(paleta, Paleta(768, untouched));
}

INSTANTIATE_TEST_SUITE_P(Writers, OtherPcxKinds,
                         testing::Values("sixteen_colours_planes", "sixteen_colours_packed",
                                         "true_colour", "imagemagick_grey_planes"));

// Hand-made files

// A header for an ancho x alto picture, with the fields `f` names.
Bytes head(int ancho, int alto, PcxHead f = {}) {
    // The size given as arguments replaces any size set in `f`; the other fields keep the caller's
    // values.
    f.ancho = ancho;
    f.alto = alto;
    return pcx_head(f);
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &b : parts) out.insert(out.end(), b.begin(), b.end());
    return out;
}

Bytes repeat(int n, unsigned char v) {
    // The parentheses matter: Bytes{n, v} would be a list of two bytes instead of n copies of v.
    return Bytes(n, v);
}

Bytes first(size_t n, const Bytes &b) {
    // n must not be larger than b.size().
    return Bytes(b.begin(), b.begin() + n);
}

// 768 palette bytes that exercise every top value: byte i is 255 - i mod 256.
Bytes palette_bytes() {
    Bytes p(768);
    // Runs from 255 down to 0 and starts again at byte 256, so each value occurs three times.
    for (int i = 0; i < 768; ++i) p[i] = static_cast<unsigned char>(255 - i % 256);
    return p;
}

// What a loader should make of the palette bytes in a file. The bytes {255, 4, 3} give 63, 1, 0
// and then 765 times -1. A missing byte stays -1, the signed form of 255, and is not shifted to 63
// like a real 255.
Paleta palette_of(const Bytes &bytes) {
    Paleta p(768, -1);  // what a palette byte missing from the file becomes
    for (size_t i = 0; i < bytes.size() && i < 768; ++i) p[i] = static_cast<int8_t>(bytes[i] >> 2);
    return p;
}

// The separator the standard asks for, then the palette.
Bytes tail() {
    return cat({{12}, palette_bytes()});
}

struct Case {
    std::string name;
    Bytes file;
    // For results other than 1 the fields below are not looked at; the tests check instead that
    // page, palette and block pointer are unchanged.
    int16_t result;
    int ancho = 0, alto = 0;
    Bytes pixels = {};
    Paleta paleta = {};
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

std::vector<Case> cases() {
    const Paleta standard = palette_of(palette_bytes());
    // A palette of which the file has no byte at all: 768 times -1.
    const Paleta missing = palette_of({});
    Bytes full_page;
    for (int i = 0; i < 1015; ++i) full_page.insert(full_page.end(), {0xFF, 5});
    full_page.insert(full_page.end(), {0xC0 | 55, 5});  // 63 x 1015 + 55 = 64000

    // One literal, then two-byte runs of one pixel each: every run byte lies at an odd file
    // offset, so the loader's reads split some of the runs from their value bytes.
    Bytes odd_runs = {1};
    Bytes odd_runs_pixels = {1};
    for (int i = 0; i < page - 1; ++i) {
        // 0xC1 is a run of one. With the literal in front, 63999 such pairs make exactly 64000
        // pixels in 127999 bytes. The value may be 192 or more here, as the byte after a run byte
        // is taken as it stands.
        odd_runs.insert(odd_runs.end(), {0xC1, static_cast<unsigned char>(i)});
        odd_runs_pixels.push_back(static_cast<unsigned char>(i));
    }

    Bytes custom = palette_bytes();
    // 255, 4 and 3 become 63, 1 and 0. The 3 shows that the low two bits are dropped and not
    // rounded.
    custom[0] = 255;
    custom[1] = 4;
    custom[2] = 3;
    Paleta custom_6bit = standard;
    custom_6bit[0] = 63;
    custom_6bit[1] = 1;
    custom_6bit[2] = 0;

    // Used with a width of -1, which puts xmax at 8, two below xmin. A width is xmax - xmin + 1,
    // so one below would give 0, and that is still accepted as an empty picture.
    const PcxHead xmax_two_below{.xmin = 10};
    // The first byte of a PCX file is 10; with any other value the file is refused as not being
    // one.
    const PcxHead not_zsoft{.fabricante = 11};
    const PcxHead four_planes{.bpp = 1, .planos = 4};
    const PcxHead packed{.bpp = 4};
    const PcxHead three_planes{.planos = 3};
    // One byte of padding for a picture three wide. The padding is part of the coded data, so a
    // run can cover it: in "padded_run_across_lines" five 8s fill the first line with its pad
    // byte, and the fifth opens the second row.
    const PcxHead pad_to_4{.bytes_por_linea = 4};
    // Shorter than a picture three wide, in which case the width is used as the line length. With
    // a width of zero the lines consist of padding alone, and no packet is read for them.
    const PcxHead pad_to_2{.bytes_por_linea = 2};
    // Negative as a signed 16-bit number; the picture's width is used here too.
    const PcxHead pad_negative{.bytes_por_linea = -4};
    // Only the differences between the corners count. The picture is still 3 x 2 and is drawn
    // where the caller asks, whatever its own corner says.
    const PcxHead moved{.xmin = 5, .ymin = -3};

    // The kind of file is judged before its size: 400 wide with a wrong first byte gives -1, not
    // -2. A run of none (192, 77) adds no pixel but uses up its value byte. In the run past the
    // last pixel, 0xC9 stands for nine pixels where four are left; the other five are dropped, and
    // the next byte is skipped as the separator without being tested for 12. In "ends_inside_run"
    // the value byte of the run is missing, and 255 fills the rest of the row.
    return {
        // Header tests.
        {"largest_picture", cat({head(320, 200), full_page, tail()}), 1, 320, 200, repeat(page, 5),
         standard},
        {"width_321", cat({head(321, 1), {1}, tail()}), -2},
        {"height_201", cat({head(1, 201), {1}, tail()}), -2},
        {"xmax_two_below_xmin", cat({head(-1, 1, xmax_two_below), {1}, tail()}), -2},
        {"not_zsoft", cat({head(1, 1, not_zsoft), {1}, tail()}), -1},
        {"not_zsoft_size_unchecked", cat({head(400, 1, not_zsoft), {1}, tail()}), -1},
        {"four_planes_of_one_bit", cat({head(8, 1, four_planes), {1, 1, 1, 1}, tail()}), -1},
        {"four_bits_a_pixel", cat({head(2, 1, packed), {1}, tail()}), -1},
        {"three_planes_size_unchecked", cat({head(400, 1, three_planes), {1}, tail()}), -1},
        {"header_cut_short", first(64, head(1, 1)), -1},
        {"empty_file", {}, -1},
        {"width_zero", cat({head(0, 3), tail()}), 1, 0, 3, {}, standard},
        {"height_zero", cat({head(3, 0), tail()}), 1, 3, 0, {}, standard},
        {"width_zero_reads_no_packet_even_with_padded_lines",
         cat({head(0, 2, pad_to_2), tail()}),
         1,
         0,
         2,
         {},
         standard},
        {"minimum_corner_not_at_origin",
         cat({head(3, 2, moved), {1, 2, 3, 4, 5, 6}, tail()}),
         1,
         3,
         2,
         {1, 2, 3, 4, 5, 6},
         standard},
        // Run-length coding.
        {"run_of_none", cat({head(2, 1), {192, 77, 5, 6}, tail()}), 1, 2, 1, {5, 6}, standard},
        {"run_into_next_row",
         cat({head(3, 2), {0xC4, 9, 1, 2}, tail()}),
         1,
         3,
         2,
         {9, 9, 9, 9, 1, 2},
         standard},
        {"run_past_last_pixel_then_any_separator",
         cat({head(2, 2), {0xC9, 7, 0xC3}, palette_bytes()}),
         1,
         2,
         2,
         {7, 7, 7, 7},
         standard},
        {"literal_191", cat({head(1, 1), {191}, tail()}), 1, 1, 1, {191}, standard},
        {"run_of_one_200", cat({head(1, 1), {193, 200}, tail()}), 1, 1, 1, {200}, standard},
        {"run_of_63", cat({head(64, 1), {255, 7, 3}, tail()}), 1, 64, 1, cat({repeat(63, 7), {3}}),
         standard},
        {"runs_split_between_reads", cat({head(320, 200), odd_runs, tail()}), 1, 320, 200,
         odd_runs_pixels, standard},
        {"palette_255_4_3", cat({head(1, 1), {1, 12}, custom}), 1, 1, 1, {1}, custom_6bit},
        // Damaged files still load, with colour 255 and palette bytes 255 for what is missing.
        {"ends_inside_pixels", cat({head(4, 2), {1, 2, 3}}), 1, 4, 2,
         cat({{1, 2, 3}, repeat(5, 255)}), missing},
        {"ends_inside_run", cat({head(4, 1), {5, 0xC2}}), 1, 4, 1, {5, 255, 255, 255}, missing},
        {"ends_inside_palette",
         cat({head(2, 1), {1, 2, 12, 255, 4, 3}}),
         1,
         2,
         1,
         {1, 2},
         palette_of({255, 4, 3})},
        // Scan lines longer than the picture.
        {"padded_lines",
         cat({head(3, 2, pad_to_4), {1, 2, 3, 99, 4, 5, 6, 99}, tail()}),
         1,
         3,
         2,
         {1, 2, 3, 4, 5, 6},
         standard},
        {"padded_run_across_lines",
         cat({head(3, 2, pad_to_4), {0xC5, 8, 2, 3, 0}, tail()}),
         1,
         3,
         2,
         {8, 8, 8, 8, 2, 3},
         standard},
        {"bytes_por_linea_below_width",
         cat({head(3, 1, pad_to_2), {1, 2, 3}, tail()}),
         1,
         3,
         1,
         {1, 2, 3},
         standard},
        {"bytes_por_linea_negative",
         cat({head(3, 1, pad_negative), {1, 2, 3}, tail()}),
         1,
         3,
         1,
         {1, 2, 3},
         standard},
    };
}

class HandMade : public testing::TestWithParam<Case> {};

TEST_P(HandMade, LoadPcx) {
    const Case &c = GetParam();
    TempFile file(c.file);
    Paleta paleta(768, untouched);
    GuardedPage p;
    // Counted after the temporary file has been written, so a difference later on comes from the
    // loader.
    int descriptors = open_descriptors();
    EXPECT_EQ(LoadPcx(file.path.c_str(), 0, 0, paleta.data(), p.data()), c.result);
    EXPECT_EQ(open_descriptors(), descriptors) << "file left open";
    // A load either delivers everything or leaves the page and the palette as they were, so a
    // loader must finish its refusals before its first write.
    if (c.result == 1) {
        EXPECT_EQ(p.contents(), page_with(c.pixels, c.ancho, c.alto));
        EXPECT_EQ(paleta, c.paleta);
    } else {
        EXPECT_EQ(p.contents(), Bytes(page, fill));
        EXPECT_EQ(paleta, Paleta(768, untouched));
    }
    EXPECT_TRUE(p.guards_intact());
}

TEST_P(HandMade, CargaPcx) {
    const Case &c = GetParam();
    TempFile file(c.file);
    Paleta paleta(768, untouched);
    // Stands in for whatever pointer the caller had. On -1 and -2 CargaPcx must not touch it, not
    // even to set it to null.
    t_imagen *const before = reinterpret_cast<t_imagen *>(&paleta);
    t_imagen *block = before;
    int descriptors = open_descriptors();
    EXPECT_EQ(CargaPcx(file.path.c_str(), paleta.data(), &block), c.result);
    EXPECT_EQ(open_descriptors(), descriptors) << "file left open";
    if (c.result == 1) {
        // Stops the test before block_of would read through a null pointer.
        ASSERT_NE(block, nullptr);
        Block b = block_of(block);
        std::free(block);
        EXPECT_EQ(b.ancho, c.ancho);
        EXPECT_EQ(b.alto, c.alto);
        EXPECT_EQ(b.pixels, c.pixels);
        EXPECT_EQ(paleta, c.paleta);
    } else {
        EXPECT_EQ(block, before);
        EXPECT_EQ(paleta, Paleta(768, untouched));
    }
}

// The names become part of the test names, so each must be unique and made up of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, HandMade, testing::ValuesIn(cases()),
                         [](const auto &info) { return info.param.name; });

TEST(LoadPcxFile, ThatDoesNotOpenGivesZero) {
    Paleta paleta(768, untouched);
    GuardedPage p;
    // A file that cannot be opened gives 0; one that opens but is refused gives -1 or -2.
    EXPECT_EQ(LoadPcx("/nonexistent/picture.pcx", 0, 0, paleta.data(), p.data()), 0);
    EXPECT_EQ(p.contents(), Bytes(page, fill));
    t_imagen *block = reinterpret_cast<t_imagen *>(&paleta);
    EXPECT_EQ(CargaPcx("/nonexistent/picture.pcx", paleta.data(), &block), 0);
    EXPECT_EQ(block, reinterpret_cast<t_imagen *>(&paleta));
    EXPECT_EQ(paleta, Paleta(768, untouched));
}

// Placement on the page

// An ancho x alto picture of literal pixels 18 to 187, none equal to the page's fill.
struct Picture {
    int ancho, alto;
    Bytes pixels;
    Bytes file;
};

Picture picture(int ancho, int alto) {
    Picture pic{ancho, alto, {}, {}};
    for (int i = 0; i < ancho * alto; ++i) {
        // 187 is below 192, where run bytes begin, so one byte of the file is one pixel. In a
        // picture 320 wide the pixel one row down is 150 steps further in the cycle of 170, so a
        // picture shifted by a row does not match by chance.
        pic.pixels.push_back(static_cast<unsigned char>(i % 170 + 0x12));
    }
    pic.file = testing_support::pcx_file({.ancho = ancho, .alto = alto, .pixels = pic.pixels});
    return pic;
}

TEST(LoadPcxPlacement, RowsPastColumn319CarryOnIntoTheNextPageRow) {
    Picture pic = picture(300, 2);
    TempFile file(pic.file);
    Paleta paleta(768, untouched);
    GuardedPage p;
    // From column 100, the first 220 pixels of a row fill it to column 319, and the other 80 go on
    // into columns 0 to 79 of the next. The second picture row starts at byte 420 and ends at byte
    // 719.
    ASSERT_EQ(LoadPcx(file.path.c_str(), 100, 0, paleta.data(), p.data()), 1);
    const unsigned char *page_bytes = p.data();
    EXPECT_EQ(page_bytes[99], fill);
    EXPECT_EQ(page_bytes[100], pic.pixels[0]);
    EXPECT_EQ(page_bytes[319], pic.pixels[219]);
    EXPECT_EQ(page_bytes[320], pic.pixels[220]);  // column 0 of row 1
    EXPECT_EQ(page_bytes[320 + 79], pic.pixels[299]);
    EXPECT_EQ(page_bytes[320 + 100], pic.pixels[300]);  // the picture's second row
    EXPECT_EQ(page_bytes[2 * 320 + 79], pic.pixels[599]);
    EXPECT_EQ(page_bytes[2 * 320 + 80], fill);
}

struct Placement {
    const char *name;
    int ancho, alto;
    // Where the top left corner of the picture goes, as passed to LoadPcx. Either value may lie
    // outside the page.
    int16_t off_x, off_y;
};

void PrintTo(const Placement &c, std::ostream *os) {
    *os << c.name;
}

class LoadPcxOffThePage : public testing::TestWithParam<Placement> {};

// Every pixel whose page offset lies within the page is written, every other one skipped.
TEST_P(LoadPcxOffThePage, WritesOnlyThePixelsThatLandOnThePage) {
    const Placement &c = GetParam();
    Picture pic = picture(c.ancho, c.alto);
    TempFile file(pic.file);
    Paleta paleta(768, untouched);
    GuardedPage p;
    ASSERT_EQ(LoadPcx(file.path.c_str(), c.off_x, c.off_y, paleta.data(), p.data()), 1);
    Bytes expected(page, fill);
    for (int y = 0; y < c.alto; ++y) {
        for (int x = 0; x < c.ancho; ++x) {
            // Only the final offset decides, not row and column by themselves. With off_x = -5,
            // pixels 0 to 4 of the first row fall before the page and are skipped, while the
            // second row starts at offset 315 and is drawn whole, across the edge between two page
            // rows.
            long o = (long{c.off_y} + y) * 320 + c.off_x + x;
            if (o >= 0 && o < page) expected[o] = pic.pixels[y * c.ancho + x];
        }
    }
    EXPECT_EQ(p.contents(), expected);
    EXPECT_TRUE(p.guards_intact());
    // The palette is loaded even when not one pixel lands on the page, as in "far_above" and
    // "far_below".
    EXPECT_EQ(paleta,
              testing_support::read_pcx_reference(pic.file.data(), pic.file.size()).palette);
}

INSTANTIATE_TEST_SUITE_P(Positions, LoadPcxOffThePage,
                         testing::Values(Placement{"left_of_the_first_row", 10, 3, -5, 0},
                                         Placement{"above_the_page", 10, 3, 4, -2},
                                         Placement{"above_and_left", 10, 3, -5, -1},
                                         Placement{"below_the_last_row", 10, 3, 200, 198},
                                         Placement{"past_the_last_pixel", 10, 3, 315, 199},
                                         Placement{"whole_page_one_column_right", 320, 200, 1, 0},
                                         Placement{"whole_page_one_row_up", 320, 200, 0, -1},
                                         Placement{"far_above", 320, 200, -32768, -32768},
                                         Placement{"far_below", 320, 200, 32767, 32767}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LoadPcxScreen, DrawsOntoTheFrameBuffer) {
    Picture pic = picture(12, 5);
    TempFile file(pic.file);
    Paleta paleta(768, untouched);
    // The frame buffer is shared and may hold what an earlier test drew, so it is set to a known
    // state first.
    std::fill_n(DIR_VGA, page, fill);
    ASSERT_EQ(LoadPcx(file.path.c_str(), 0, 0, paleta.data(), DIR_VGA), 1);
    EXPECT_EQ(Bytes(DIR_VGA, DIR_VGA + page), page_with(pic.pixels, 12, 5));
}

// Memory

// Watches the allocations meanwhile; with `fail`, every one fails.
struct WatchMalloc : testing_support::AllocationScope {
    // The switches sit in one object shared by the whole program. The tests therefore keep a
    // WatchMalloc in a block of its own around the loader call, so that allocations by the test
    // code around it are not counted or refused.
    explicit WatchMalloc(bool fail) {
        testing_support::allocations().watching = true;
        if (fail) testing_support::allocations().fail_above = 0;
    }
};

TEST(CargaPcxMemory, BlockIsAllocatedOnceAtItsFinalSize) {
    Picture pic = picture(101, 51);
    TempFile file(pic.file);
    Paleta paleta(768, untouched);
    t_imagen *block = nullptr;
    int16_t r;
    std::vector<size_t> sizes;
    {
        WatchMalloc watch(false);
        r = CargaPcx(file.path.c_str(), paleta.data(), &block);
        // Copied while the watch is still in place, for use after the block has ended.
        sizes = testing_support::allocations().sizes;
    }
    ASSERT_EQ(r, 1);
    // Released before the comparison; only the recorded size is needed from here on.
    std::free(block);
    // The block is the only allocation: the file is read into the library's own buffer.
    EXPECT_EQ(sizes, std::vector<size_t>{4u + 101 * 51});
}

TEST(LoadPcxMemory, NothingIsAllocated) {
    Picture pic = picture(320, 200);
    TempFile file(pic.file);
    Paleta paleta(768, untouched);
    GuardedPage p;
    int16_t r;
    std::vector<size_t> sizes;
    {
        // Allocations would fail here, so a result of 1 shows that LoadPcx can do without them,
        // even for a picture as large as the page.
        WatchMalloc watch(true);
        r = LoadPcx(file.path.c_str(), 0, 0, paleta.data(), p.data());
        sizes = testing_support::allocations().sizes;
    }
    EXPECT_EQ(r, 1);
    EXPECT_EQ(sizes, std::vector<size_t>{});
    EXPECT_EQ(top_left(p.contents(), 320, 200), pic.pixels);
}

TEST(CargaPcxMemory, NoMemoryGivesMinusThreeAndANullBlock) {
    Picture pic = picture(101, 51);
    TempFile file(pic.file);
    Paleta paleta(768, untouched);
    // Starts out not null, so the null found below must have been stored by CargaPcx.
    t_imagen *block = reinterpret_cast<t_imagen *>(&paleta);
    int descriptors = open_descriptors();
    int16_t r;
    {
        WatchMalloc watch(true);
        r = CargaPcx(file.path.c_str(), paleta.data(), &block);
    }
    EXPECT_EQ(r, -3);
    // Running out of memory differs from the refusals: there the caller's pointer is left alone,
    // here it is set to null.
    EXPECT_EQ(block, nullptr);
    // The palette must not be written before the block has been obtained, or a failed call would
    // leave the caller with new colours and no picture.
    EXPECT_EQ(paleta, Paleta(768, untouched));
    EXPECT_EQ(open_descriptors(), descriptors) << "file left open";
}

}  // namespace

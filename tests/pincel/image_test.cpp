// Image blocks: placement, centring, transparency, the carry into the next page row, and
// pixels that would fall off the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pincel.h"
#include "support/scratch.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int page = 64000;
constexpr unsigned char fill = 0x11;

using testing_support::GuardedPage;

// A block with the given head; its pixels count through 20 to 219, with a 0 at every
// seventh, so that colour 0 and most others appear.
Bytes block(int ancho, int alto) {
    Bytes b = {static_cast<unsigned char>(ancho), static_cast<unsigned char>(ancho >> 8),
               static_cast<unsigned char>(alto), static_cast<unsigned char>(alto >> 8)};
    int16_t w = static_cast<int16_t>(ancho);
    int16_t h = static_cast<int16_t>(alto);
    int n = w > 0 && h > 0 ? w * h : 0;
    for (int i = 0; i < n; ++i)
        b.push_back(i % 7 == 6 ? 0 : static_cast<unsigned char>(i % 200 + 20));
    return b;
}

// The page that drawing `b` at (x, y) should leave: block pixel (c, r) at page offset
// (y + r) * 320 + x + c when that lies on the page and the pixel is not 0.
Bytes drawn(const Bytes &b, int x, int y) {
    Bytes p(page, fill);
    int ancho = static_cast<int16_t>(b[0] | b[1] << 8);
    int alto = static_cast<int16_t>(b[2] | b[3] << 8);
    for (int r = 0; r < alto; ++r) {
        for (int c = 0; c < ancho; ++c) {
            long o = (long{y} + r) * 320 + x + c;
            unsigned char v = b[4 + r * ancho + c];
            if (o >= 0 && o < page && v != 0) p[o] = v;
        }
    }
    return p;
}

// Columns and rows of the drawn pixels, first and last.
struct Box {
    int x0, y0, x1, y1;
    bool operator==(const Box &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Box &b) {
    return os << "(" << b.x0 << ", " << b.y0 << ") to (" << b.x1 << ", " << b.y1 << ")";
}

Box drawn_box(const Bytes &p) {
    Box b{320, 200, -1, -1};
    for (int o = 0; o < page; ++o) {
        if (p[o] == fill) continue;
        b.x0 = std::min(b.x0, o % 320);
        b.y0 = std::min(b.y0, o / 320);
        b.x1 = std::max(b.x1, o % 320);
        b.y1 = std::max(b.y1, o / 320);
    }
    return b;
}

struct Centred {
    int ancho, alto;
    int x, y;  // where the top-left pixel goes
};

class PutImageCenterPlaces : public testing::TestWithParam<Centred> {};

TEST_P(PutImageCenterPlaces, SpareColumnRightAndSpareRowBelow) {
    const Centred &c = GetParam();
    Bytes b(4 + c.ancho * c.alto, 9);
    b[0] = static_cast<unsigned char>(c.ancho);
    b[1] = static_cast<unsigned char>(c.ancho >> 8);
    b[2] = static_cast<unsigned char>(c.alto);
    b[3] = static_cast<unsigned char>(c.alto >> 8);
    GuardedPage p;
    PutImageCenter(b.data(), p.data());
    Bytes got = p.contents();
    EXPECT_EQ(drawn_box(got), (Box{c.x, c.y, c.x + c.ancho - 1, c.y + c.alto - 1}));
    EXPECT_EQ(std::count(got.begin(), got.end(), 9), c.ancho * c.alto);
    EXPECT_TRUE(p.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(Sizes, PutImageCenterPlaces,
                         testing::Values(Centred{99, 51, 110, 74}, Centred{101, 51, 109, 74},
                                         Centred{100, 50, 110, 75}, Centred{1, 1, 159, 99},
                                         Centred{320, 200, 0, 0}, Centred{319, 199, 0, 0}));

TEST(PutImage, ColourZeroLeavesThePageAsItWas) {
    Bytes b = {3, 0, 2, 0, 5, 0, 6, 0, 0, 7};
    GuardedPage p;
    PutImage(10, 20, b.data(), p.data());
    Bytes expected(page, fill);
    expected[20 * 320 + 10] = 5;
    expected[20 * 320 + 12] = 6;
    expected[21 * 320 + 12] = 7;
    EXPECT_EQ(p.contents(), expected);
    PutImage(10, 20, b.data(), p.data());
    EXPECT_EQ(p.contents(), expected) << "drawing twice differs from drawing once";
}

TEST(PutImage, BlockOfZerosDrawsNothing) {
    Bytes b(4 + 30 * 20, 0);
    b[0] = 30;
    b[2] = 20;
    GuardedPage p;
    PutImage(5, 5, b.data(), p.data());
    EXPECT_EQ(p.contents(), Bytes(page, fill));
}

TEST(PutImage, RowsPastColumn319CarryOnIntoTheNextPageRow) {
    Bytes b = block(200, 3);
    GuardedPage p;
    PutImage(200, 10, b.data(), p.data());
    const unsigned char *page_bytes = p.data();
    EXPECT_EQ(page_bytes[10 * 320 + 200], b[4]);
    EXPECT_EQ(page_bytes[10 * 320 + 319], b[4 + 119]);
    EXPECT_EQ(page_bytes[11 * 320 + 0], b[4 + 120]);  // column 120 of the block's first row
    EXPECT_EQ(page_bytes[11 * 320 + 79], b[4 + 199]);
    EXPECT_EQ(page_bytes[11 * 320 + 80], fill);
    EXPECT_EQ(p.contents(), drawn(b, 200, 10));
}

struct Clip {
    const char *name;
    int ancho, alto;  // as stored in the head
    int16_t x, y;
};

void PrintTo(const Clip &c, std::ostream *os) {
    *os << c.name;
}

class PutImageClips : public testing::TestWithParam<Clip> {};

// Exactly the pixels whose page offsets lie within the page are drawn.
TEST_P(PutImageClips, DrawsOnlyWhatLandsOnThePage) {
    const Clip &c = GetParam();
    Bytes b = block(c.ancho, c.alto);
    GuardedPage p;
    PutImage(c.x, c.y, b.data(), p.data());
    EXPECT_EQ(p.contents(), drawn(b, c.x, c.y));
    EXPECT_TRUE(p.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Positions, PutImageClips,
    testing::Values(
        Clip{"inside", 40, 30, 100, 50}, Clip{"left_of_the_first_row", 40, 30, -10, 0},
        Clip{"above_the_page", 40, 30, 20, -12}, Clip{"above_and_left", 40, 30, -30, -29},
        Clip{"below_the_last_row", 40, 30, 10, 185}, Clip{"past_the_last_pixel", 40, 30, 300, 199},
        Clip{"wider_than_the_page", 1000, 20, 0, 5},
        Clip{"larger_than_the_page", 400, 250, -40, -25}, Clip{"far_above", 40, 30, -32768, -32768},
        Clip{"far_below", 40, 30, 32767, 32767}, Clip{"ancho_zero", 0, 30, 10, 10},
        Clip{"alto_zero", 30, 0, 10, 10}, Clip{"ancho_negative", 0x8000, 3, 0, 0},
        Clip{"alto_negative", 3, 0xFFFF, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PutImageCenter, BlockLargerThanThePageIsCentredAndClipped) {
    Bytes b = block(400, 250);
    GuardedPage p;
    PutImageCenter(b.data(), p.data());
    EXPECT_EQ(p.contents(), drawn(b, -40, -25));
    EXPECT_TRUE(p.guards_intact());
}

TEST(PutImageCenter, NegativeHeadDrawsNothing) {
    Bytes b = block(0xFFF0, 2);
    GuardedPage p;
    PutImageCenter(b.data(), p.data());
    EXPECT_EQ(p.contents(), Bytes(page, fill));
    EXPECT_TRUE(p.guards_intact());
}

// The head is read byte by byte, so a block may start at any address.
TEST(PutImage, BlockAtAnOddAddress) {
    Bytes b = block(5, 4);
    Bytes shifted(1, 0);
    shifted.insert(shifted.end(), b.begin(), b.end());
    GuardedPage p;
    PutImage(3, 3, shifted.data() + 1, p.data());
    EXPECT_EQ(p.contents(), drawn(b, 3, 3));
}

}  // namespace

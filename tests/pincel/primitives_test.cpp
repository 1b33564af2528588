// Drawing primitives: the pixels each one sets, and no write outside the page whatever the
// arguments. Only pixels are looked at, so a faster drawing loop is free to set them in any
// order.
#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <functional>
#include <set>
#include <vector>

#include "pincel.h"
#include "support/scratch.h"

namespace {

// The defaulted comparison orders points by x and then by y, which std::set needs, and also
// supplies the equality used to compare whole sets.
struct Point {
    int x, y;
    auto operator<=>(const Point &) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints coordinates in failure messages
// instead of raw bytes.
void PrintTo(const Point &p, std::ostream *os) {
    *os << "(" << p.x << "," << p.y << ")";
}

// The two colours must differ, or a drawn pixel could not be told from the background.
constexpr uint8_t ink = 9;
constexpr uint8_t paper = 1;
using testing_support::GuardedPage;

// The pixels of `page` that are no longer paper.
std::set<Point> inked(const GuardedPage &page) {
    std::set<Point> s;
    // Offsets run row by row, 320 pixels to a row: offset 330 is x = 10, y = 1. Any value other
    // than paper counts, so a pixel set in a wrong colour is included as well.
    for (int o = 0; o < 64000; ++o) {
        if (page.data()[o] != paper) s.insert({o % 320, o / 320});
    }
    return s;
}

// Draws on a fresh page.
struct Drawing {
    // The page is declared before the constructor body uses it, so it is already filled with paper
    // when the callback draws.
    GuardedPage page{paper};
    explicit Drawing(const std::function<void(unsigned char *)> &draw) { draw(page.data()); }
};

// Both corners are included, and x1 <= x2 and y1 <= y2 are required; with swapped corners the
// loops do not run and the set is empty.
std::set<Point> rectangle(int x1, int y1, int x2, int y2, bool filled) {
    std::set<Point> s;
    for (int x = x1; x <= x2; ++x) {
        for (int y = y1; y <= y2; ++y) {
            if (filled || x == x1 || x == x2 || y == y1 || y == y2) s.insert({x, y});
        }
    }
    return s;
}

// The steps are taken from the first point, so a line and its reverse may differ.
TEST(Line, SetsThePixelsOfItsStepsFromItsStart) {
    struct Case {
        int x1, y1, x2, y2;
        std::vector<Point> pixels;
    };
    // From 0,0 to 4,1 the exact height at x = 2 is 0.5, and the pixel stays on the row the line
    // started from: row 0 going right, row 1 coming back. The lists are not plain rounding either:
    // from 0,0 to 8,3 the height at x = 7 is 2.625, yet the pixel is on row 2.
    const Case cases[] = {
        {7, 7, 7, 7, {{7, 7}}},
        {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
        {4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 8, 3, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 3}}},
        {0, 0, 1, 4, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
        {319, 199, 315, 199, {{319, 199}, {318, 199}, {317, 199}, {316, 199}, {315, 199}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "Line(" << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << ")");
        Drawing d([&](unsigned char *p) { Line(c.x1, c.y1, c.x2, c.y2, ink, p); });
        EXPECT_EQ(inked(d.page), std::set<Point>(c.pixels.begin(), c.pixels.end()));
        EXPECT_TRUE(d.page.guards_intact());
    }
}

TEST(Primitives, SetExactlyTheirPixels) {
    struct Case {
        const char *name;
        std::function<void(unsigned char *)> draw;
        std::set<Point> pixels;
    };
    // Lengths count steps, not pixels: LineH from x = 10 with length 3 covers 10 to 13, length 0
    // sets one pixel and -1 none. FillBox takes such lengths too, so 10,10,10,5 covers the same
    // area as the corners 10,10 and 20,15 that Box takes.
    const Case cases[] = {
        {"LineH single", [](unsigned char *p) { LineH(10, 5, 0, ink, p); }, {{10, 5}}},
        {"LineH none", [](unsigned char *p) { LineH(10, 5, -1, ink, p); }, {}},
        {"LineH run",
         [](unsigned char *p) { LineH(10, 5, 3, ink, p); },
         {{10, 5}, {11, 5}, {12, 5}, {13, 5}}},
        {"LineH past the edge goes on in the next row",
         [](unsigned char *p) { LineH(318, 0, 3, ink, p); },
         {{318, 0}, {319, 0}, {0, 1}, {1, 1}}},
        {"LineV single", [](unsigned char *p) { LineV(10, 5, 0, ink, p); }, {{10, 5}}},
        {"LineV none", [](unsigned char *p) { LineV(10, 5, -1, ink, p); }, {}},
        {"LineV run",
         [](unsigned char *p) { LineV(10, 5, 2, ink, p); },
         {{10, 5}, {10, 6}, {10, 7}}},
        {"Box", [](unsigned char *p) { Box(10, 10, 20, 15, ink, p); },
         rectangle(10, 10, 20, 15, false)},
        {"Box with its corners swapped horizontally",
         [](unsigned char *p) { Box(20, 10, 10, 15, ink, p); },
         [] {
             // Just the two vertical sides remain, at x = 10 and x = 20. Going from 20 to 10 gives
             // the horizontal sides a negative length, and they set no pixels.
             std::set<Point> s;
             for (int y = 10; y <= 15; ++y) s.insert({{10, y}, {20, y}});
             return s;
         }()},
        {"Box with its corners swapped vertically",
         [](unsigned char *p) { Box(10, 15, 20, 10, ink, p); },
         [] {
             // The same the other way round: the rows 10 and 15 are drawn, while the vertical
             // sides have a negative length and vanish.
             std::set<Point> s;
             for (int x = 10; x <= 20; ++x) s.insert({{x, 10}, {x, 15}});
             return s;
         }()},
        {"FillBox", [](unsigned char *p) { FillBox(10, 10, 10, 5, ink, p); },
         rectangle(10, 10, 20, 15, true)},
        {"FillBox of no width", [](unsigned char *p) { FillBox(10, 10, -1, 5, ink, p); }, {}},
        {"FillBox of no height", [](unsigned char *p) { FillBox(10, 10, 5, -1, ink, p); }, {}},
        {"Circle of radius 0", [](unsigned char *p) { Circle(160, 100, 0, ink, p); }, {{160, 100}}},
        {"Circle wholly left of the page",
         [](unsigned char *p) { Circle(-200, 100, 50, ink, p); },
         {}},
        {"Circle wholly below the page",
         [](unsigned char *p) { Circle(160, 400, 50, ink, p); },
         {}},
        {"Circle wholly right of the page",
         [](unsigned char *p) { Circle(500, 100, 100, ink, p); },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Drawing d(c.draw);
        EXPECT_EQ(inked(d.page), c.pixels);
        // The pixel set covers the page itself; the guards reveal writes just outside it, which
        // the set cannot show.
        EXPECT_TRUE(d.page.guards_intact());
    }
}

// Two rows of 11 pixels and two columns of the 4 rows between them make 22 + 8 = 30, with each
// corner counted once.
TEST(Box, HasThirtyPixelsForAnElevenBySixRectangle) {
    Drawing d([](unsigned char *p) { Box(10, 10, 20, 15, ink, p); });
    EXPECT_EQ(inked(d.page).size(), 30u);
}

TEST(FillBox, OverThePageEqualsClearingIt) {
    GuardedPage filled(paper), cleared(paper);
    // Lengths of 319 and 199 reach the last column and row, because the starting pixel is counted
    // as well.
    FillBox(0, 0, 319, 199, ink, filled.data());
    Cls(ink, cleared.data());
    EXPECT_EQ(filled.contents(), cleared.contents());
    EXPECT_TRUE(filled.guards_intact());
}

TEST(Circle, OfRadius100IsARingThroughItsFourExtremes) {
    Drawing d([](unsigned char *p) { Circle(160, 100, 100, ink, p); });
    std::set<Point> pixels = inked(d.page);
    // An exact count catches gaps in the ring or a changed rounding that the four extremes alone
    // would miss.
    EXPECT_EQ(pixels.size(), 638u);
    EXPECT_TRUE(pixels.count({260, 100}));
    // The results are iterators into the set, so it has to outlive them. Several points may share
    // an extreme, which is why just the compared coordinate is checked below.
    auto [left, right] = std::minmax_element(pixels.begin(), pixels.end(),
                                             [](Point a, Point b) { return a.x < b.x; });
    auto [top, bottom] = std::minmax_element(pixels.begin(), pixels.end(),
                                             [](Point a, Point b) { return a.y < b.y; });
    EXPECT_EQ(left->x, 60);
    EXPECT_EQ(right->x, 260);
    // The ring is flatter than it is wide: 100 pixels to each side but between 83 and 84 up and
    // down. Truncating the coordinates makes the two ends uneven, 84 rows above the centre and 83
    // below.
    EXPECT_EQ(top->y, 16);
    EXPECT_EQ(bottom->y, 183);
}

TEST(Circle, PartlyOffThePageKeepsOnlyItsPointsOnThePage) {
    // Centred on the left edge: unchecked, the left half would wrap onto the rows above.
    Drawing left([](unsigned char *p) { Circle(0, 100, 50, ink, p); });
    // An unchecked point at x = -50, y = 100 has offset 100 * 320 - 50 = 31950, which is x = 270
    // on row 99. Any x above 50 therefore betrays a wrapped point.
    for (Point p : inked(left.page)) EXPECT_LE(p.x, 50) << p.x << "," << p.y;
    EXPECT_TRUE(inked(left.page).count({50, 100}));
    EXPECT_TRUE(left.page.guards_intact());

    // In the corner: coordinates between -1 and 0 truncate to 0 and are drawn.
    Drawing corner([](unsigned char *p) { Circle(0, 0, 10, ink, p); });
    std::set<Point> pixels = inked(corner.page);
    EXPECT_TRUE(pixels.count({10, 0}));
    // Radius 10 reaches down 8 rows, the same flattening as in the large ring.
    EXPECT_TRUE(pixels.count({0, 8}));
    // A point left of the page would wrap to the far right of the row above it.
    for (Point p : pixels) EXPECT_TRUE(p.x <= 10 && p.y <= 8) << p.x << "," << p.y;
    EXPECT_TRUE(corner.page.guards_intact());
}

TEST(Primitives, ExtremeArgumentsEndAndStayOnThePage) {
    // These arguments sit at the ends of the 16-bit range, where sums such as 32767 + 32767 no
    // longer fit in 16 bits. An inclusive loop up to 32767 with a 16-bit counter would not end, so
    // finishing at all is part of the test. Which pixels get set is not checked.
    const std::function<void(unsigned char *)> draws[] = {
        [](unsigned char *p) { LineH(32767, 32767, 32767, ink, p); },
        [](unsigned char *p) { LineH(-32768, -32768, 32767, ink, p); },
        [](unsigned char *p) { LineH(-32768, 100, 32767, ink, p); },
        [](unsigned char *p) { LineV(32767, -32768, 32767, ink, p); },
        [](unsigned char *p) { LineV(-32768, -32768, 32767, ink, p); },
        [](unsigned char *p) { Line(-32768, -32768, 32767, 32767, ink, p); },
        [](unsigned char *p) { Line(32767, -32768, -32768, 32767, ink, p); },
        [](unsigned char *p) { Line(-32768, 0, 32767, 1, ink, p); },
        [](unsigned char *p) { Box(-32768, -32768, 32767, 32767, ink, p); },
        [](unsigned char *p) { FillBox(-32768, -32768, 32767, 32767, ink, p); },
        [](unsigned char *p) { FillBox(32767, 32767, 32767, 32767, ink, p); },
        [](unsigned char *p) { FillBox(-32768, 0, 32767, 0, ink, p); },
        [](unsigned char *p) { Circle(32767, 32767, 32767, ink, p); },
        [](unsigned char *p) { Circle(-32768, -32768, -32768, ink, p); },
    };
    int n = 0;
    for (const auto &draw : draws) {
        // The trace number is the zero-based position in the list above, which identifies the
        // failing call.
        SCOPED_TRACE(n++);
        // A new page for each call keeps damaged guards from being blamed on the calls after it.
        GuardedPage page(paper);
        draw(page.data());
        EXPECT_TRUE(page.guards_intact());
    }
}

TEST(Sgn, GivesTheSign) {
    // Both ends of the range are included because -32768 has no positive counterpart in 16 bits,
    // so a sign worked out by negating in that width would go wrong there.
    const std::pair<int16_t, int16_t> cases[] = {{0, 0},   {1, 1},   {5, 1},      {32767, 1},
                                                 {-1, -1}, {-3, -1}, {-32768, -1}};
    for (auto [num, sign] : cases) EXPECT_EQ(sgn(num), sign) << num;
}

}  // namespace

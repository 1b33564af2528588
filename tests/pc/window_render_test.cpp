// The window front end's geometry and drawing, without SDL or a window.
#include "window_render.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using pc::Nanoseconds;
using pc::Rect;
using pc::WholePixels;

TEST(PictureRect, IsTheLargestCentredFourToThree) {
    struct Case {
        int w, h;
        Rect want;
    };
    for (const Case &c : {Case{640, 480, {0, 0, 640, 480}}, Case{800, 400, {133, 0, 533, 400}},
                          Case{1280, 1024, {0, 32, 1280, 960}}, Case{1000, 720, {20, 0, 960, 720}},
                          Case{320, 241, {0, 0, 320, 240}}, Case{0, 0, {0, 0, 0, 0}}}) {
        EXPECT_EQ(pc::picture_rect(c.w, c.h), c.want) << c.w << "x" << c.h;
    }
}

TEST(PicturePoint, IsThePixelUnderThePointAndTheEdgeBesideThePicture) {
    const pc::Rect picture{80, 0, 640, 480};  // an 800 x 480 window: bars at the sides
    const struct {
        int x, y;
        pc::PicturePoint p;
    } cases[] = {
        {80, 0, {0, 0}},        {81, 2, {0, 0}},   {82, 3, {1, 1}},     {719, 479, {319, 199}},
        {400, 240, {160, 100}}, {0, 100, {0, 41}}, {799, -5, {319, 0}}, {-3000, 9000, {0, 199}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pc::picture_point(picture, c.x, c.y), c.p) << c.x << "," << c.y;
}

TEST(DrawPointer, TheArrowAtThePictureSizeClippedAtItsEdges) {
    const int w = 640, h = 400;
    std::vector<uint32_t> pixels(w * h, 0xFF123456u);
    pc::draw_pointer({false, 10, 10}, w, h, pixels.data(), w * 4);
    EXPECT_EQ(std::set<uint32_t>(pixels.begin(), pixels.end()), std::set<uint32_t>{0xFF123456u});
    pc::draw_pointer({true, 10, 10}, w, h, pixels.data(), w * 4);
    EXPECT_EQ(pixels[20 * w + 20], 0xFF000000u) << "the tip, outline";
    EXPECT_EQ(pixels[(2 * 13) * w + 2 * 11], 0xFFFFFFFFu) << "inside";
    EXPECT_EQ(pixels[20 * w + 22], 0xFF123456u) << "beside the tip";
    // At the bottom right only the part inside the picture is drawn.
    pc::draw_pointer({true, 315, 195}, w, h, pixels.data(), w * 4);
    EXPECT_EQ(pixels[(h - 1) * w + w - 10], 0xFF000000u);
}

TEST(WindowScale, TakesAboutTwoThirdsOfTheDesktopInWholeMultiples) {
    struct Case {
        int w, h, scale;
    };
    for (const Case &c : {Case{1920, 1080, 3}, Case{1280, 1024, 2}, Case{3840, 2160, 6},
                          Case{640, 480, 1}, Case{0, 0, 1}}) {
        EXPECT_EQ(pc::window_scale(c.w, c.h), c.scale) << c.w << "x" << c.h;
    }
}

TEST(WholePixels, AreTheLargestFactorsThatFit) {
    struct Case {
        int w, h;
        WholePixels want;
    };
    for (const Case &c : {Case{960, 720, {3, 3}}, Case{1280, 960, {4, 4}}, Case{320, 240, {1, 1}},
                          Case{533, 400, {1, 2}}, Case{1, 1, {1, 1}}}) {
        EXPECT_EQ(pc::whole_pixels(c.w, c.h), c.want) << c.w << "x" << c.h;
    }
}

// Every pixel its own colour: index x + y, a grey ramp of the 64 levels, so neighbours
// differ across and down.
pc::Frame ramp() {
    pc::Frame f{};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) f.dac[3 * i + c] = static_cast<uint8_t>(i % 64);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) f.pixels[y * 320 + x] = static_cast<uint8_t>((x + y) % 64);
    return f;
}

uint32_t colour_at(const pc::Frame &f, int x, int y) {
    return 0xFF000000u | pc::frame_colours(f)[f.pixels[y * 320 + x]];
}

constexpr uint32_t guard = 0x12345678;

// The picture drawn at `w` x `h` into rows with a guard past each one.
std::vector<uint32_t> draw(const pc::Frame &f, int w, int h, int pad = 3) {
    pc::PictureScaler scaler;
    scaler.resize(w, h);
    EXPECT_EQ(scaler.width(), w);
    EXPECT_EQ(scaler.height(), h);
    const int pitch = w + pad;
    std::vector<uint32_t> out(static_cast<size_t>(pitch) * h, guard);
    scaler.draw(f, out.data(), pitch * 4);
    for (int y = 0; y < h; ++y)
        for (int x = w; x < pitch; ++x) EXPECT_EQ(out[y * pitch + x], guard) << "past row " << y;
    return out;
}

TEST(PictureScaler, AtWholeMultiplesRepeatsEachPixel) {
    const pc::Frame f = ramp();
    for (WholePixels k : {WholePixels{1, 1}, WholePixels{3, 3}, WholePixels{2, 4}}) {
        const int w = k.width(), h = k.height();
        const std::vector<uint32_t> out = draw(f, w, h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(out[y * w + x], colour_at(f, x / k.x, y / k.y))
                    << k.x << "x" << k.y << " at " << x << "," << y;
    }
}

// Between whole multiples the colours go from pixel to pixel in order; enlarged two times or
// more, each frame pixel keeps a solid block and each edge between two of them blends in a
// band as wide as one pixel of the enlarged frame: fewer than two. (Once, the picture is
// plain bilinear.)
TEST(PictureScaler, BetweenMultiplesBlendsOnlyOnePixelAtEachEdge) {
    const pc::Frame f = ramp();
    struct Size {
        int w, h;
    };
    for (Size s : {Size{960, 720}, Size{1280, 960}, Size{533, 400}, Size{333, 250}}) {
        const std::vector<uint32_t> out = draw(f, s.w, s.h, 0);
        const int pitch = s.w;
        auto level = [](uint32_t c) { return static_cast<int>(c & 0xFF); };
        // Down the first column and across the first row, up to where the ramp starts
        // again: its levels in order, each frame pixel's own level present, blends between
        // neighbours only.
        for (bool across : {true, false}) {
            const int n = across ? s.w : s.h, frame_n = across ? 320 : 200;
            const int factor = n / frame_n, enlarged = frame_n * factor;
            const int band = (n + enlarged - 1) / enlarged;
            std::set<int> exact;
            int blends_in_a_row = 0, last = -1;
            for (int i = 0; i * frame_n / n < 63; ++i) {
                const uint32_t c = across ? out[i] : out[static_cast<size_t>(i) * pitch];
                EXPECT_GE(level(c), last) << (across ? "across " : "down ") << i;
                last = level(c);
                bool is_exact = false;
                for (int p = 0; p < frame_n && !is_exact; ++p)
                    is_exact = (across ? colour_at(f, p, 0) : colour_at(f, 0, p)) == c;
                blends_in_a_row = is_exact ? 0 : blends_in_a_row + 1;
                if (factor > 1) {
                    EXPECT_LE(blends_in_a_row, band) << (across ? "across " : "down ") << i;
                }
                if (is_exact) exact.insert(level(c));
            }
            // Each of the levels on the way shows unblended.
            if (factor > 1) {
                EXPECT_EQ(exact.size(), 63u) << s.w << "x" << s.h << (across ? " across" : " down");
            }
        }
        EXPECT_EQ(out.front(), colour_at(f, 0, 0));
        EXPECT_EQ(out.back(), colour_at(f, 319, 199));
    }
}

TEST(PictureScaler, SmallerThanTheFrameStaysWithinItsRows) {
    const pc::Frame f = ramp();
    for (int w : {1, 7, 319}) draw(f, w, w * 3 / 4 + 1);
}

TEST(PresentPacer, WithoutVsyncKeepsPresentsOneAdapterFrameApart) {
    constexpr Nanoseconds frame{14'268'123};
    pc::PresentPacer pacer(false);
    EXPECT_EQ(pacer.wait(Nanoseconds{5}), Nanoseconds{0}) << "the first goes at once";
    pacer.presented(Nanoseconds{1'000'000});
    EXPECT_EQ(pacer.wait(Nanoseconds{1'000'000}), frame);
    EXPECT_EQ(pacer.wait(Nanoseconds{11'000'000}), frame - Nanoseconds{10'000'000});
    EXPECT_EQ(pacer.wait(Nanoseconds{1'000'000} + frame), Nanoseconds{0});
    EXPECT_EQ(pacer.wait(Nanoseconds{900'000'000}), Nanoseconds{0});
}

TEST(PresentPacer, WithVsyncLeavesThePaceToTheMonitor) {
    pc::PresentPacer pacer(true);
    pacer.presented(Nanoseconds{1'000'000});
    EXPECT_EQ(pacer.wait(Nanoseconds{1'000'001}), Nanoseconds{0});
}

}  // namespace

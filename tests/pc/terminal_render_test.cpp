// The terminal renderer without a terminal: what its bytes draw, read back with a model
// of the screen, and how it behaves when the terminal does not keep up.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/vt_screen.h"
#include "terminal_render.h"

namespace {

using pc::Frame;

// Colour 1 red, 2 green, 3 blue, 4 white; the four quadrants in that order (top left,
// top right, bottom left, bottom right).
Frame quadrants() {
    Frame f{};
    const uint8_t dac[] = {0, 0, 0, 63, 0, 0, 0, 63, 0, 0, 0, 63, 63, 63, 63};
    std::copy(std::begin(dac), std::end(dac), f.dac.begin());
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) f.pixels[y * 320 + x] = 1 + (x >= 160) + 2 * (y >= 100);
    return f;
}

std::string render(pc::TerminalRenderer &r, const Frame &f) {
    std::string out;
    r.render(f, out);
    return out;
}

TEST(TerminalFit, KeepsFourToThreeCentred) {
    struct Case {
        int term_cols, term_rows;
        pc::TerminalFit fit;
    };
    const Case cases[] = {
        {80, 24, {64, 24, 8, 0}},        // height bound: 64 x 48 half cells
        {100, 40, {100, 38, 0, 1}},      // width bound
        {200, 60, {160, 60, 20, 0}},     //
        {400, 200, {320, 120, 40, 40}},  // never wider than the screen
        {0, 10, {}},
        {10, 0, {}},
        {1, 5, {}},            // one column holds less than a row of half cells
        {2, 1, {2, 1, 0, 0}},  // the smallest picture: two cells
    };
    for (const Case &c : cases) {
        pc::TerminalFit f = pc::fit_picture(c.term_cols, c.term_rows);
        SCOPED_TRACE(std::to_string(c.term_cols) + "x" + std::to_string(c.term_rows));
        EXPECT_EQ(f.cols, c.fit.cols);
        EXPECT_EQ(f.rows, c.fit.rows);
        EXPECT_EQ(f.left, c.fit.left);
        EXPECT_EQ(f.top, c.fit.top);
    }
}

TEST(TerminalFit, EverySizeFitsWithinHalfACellOfFourToThree) {
    for (int cols = 8; cols <= 330; cols += 7) {
        for (int rows = 3; rows <= 130; rows += 3) {
            pc::TerminalFit f = pc::fit_picture(cols, rows);
            ASSERT_LE(f.left + f.cols, cols);
            ASSERT_LE(f.top + f.rows, rows);
            ASSERT_TRUE(f.cols == cols || f.rows == rows || f.cols == 320) << cols << "x" << rows;
            // Rows are whole cells, two half cells each: within one half cell of 3/4.
            ASSERT_LE(std::abs(2.0 * f.rows - 0.75 * f.cols), 1.0) << cols << "x" << rows;
        }
    }
}

TEST(TerminalRenderer, FirstFrameDrawsThePictureInItsPlace) {
    pc::TerminalRenderer r(pc::TerminalColours::direct);
    r.resize(80, 24);
    fe::Vt vt(80, 24);
    vt.feed(render(r, quadrants()));
    EXPECT_EQ(vt.faults(), 0);
    EXPECT_EQ(vt.clears(), 1);
    EXPECT_EQ(vt.cells_written(), 64 * 24);
    for (int row = 0; row < 24; ++row) {
        for (int col = 0; col < 80; ++col) {
            const fe::VtCell &c = vt.at(col, row);
            if (col < 8 || col >= 72) {
                EXPECT_EQ(c.top, fe::unset) << col << "," << row;
                continue;
            }
            bool right = col >= 40, bottom = row >= 12;
            uint32_t want = bottom ? (right ? 0xFFFFFF : 0x0000FF) : (right ? 0x00FF00 : 0xFF0000);
            EXPECT_EQ(c.top, want) << col << "," << row;
            EXPECT_EQ(c.bottom, want) << col << "," << row;
        }
    }
    // One cursor move per row and one colour per quadrant row run.
    EXPECT_EQ(vt.cursor_moves(), 24);
    EXPECT_LE(vt.colour_changes(), 1 + 2 * 24);
}

TEST(TerminalRenderer, HalfCellsAverageThePixelsTheyCover) {
    // Columns alternate black and white: at 160 columns each half cell covers one of each.
    Frame f{};
    f.dac[3] = f.dac[4] = f.dac[5] = 63;
    for (int i = 0; i < 64000; ++i) f.pixels[i] = i % 2;
    // Top left 2 x 2 pixels red: only the first cell's top half covers them all.
    f.dac[6] = 63;
    f.pixels[0] = f.pixels[1] = f.pixels[320] = f.pixels[321] = 2;
    pc::TerminalRenderer r(pc::TerminalColours::direct);
    r.resize(160, 60);
    fe::Vt vt(160, 60);
    vt.feed(render(r, f));
    EXPECT_EQ(vt.at(1, 30).top, 0x808080u);
    EXPECT_EQ(vt.at(159, 59).bottom, 0x808080u);
    // The first half cell covers rows 0 and 1 (200 / 120 of a row each, truncated).
    EXPECT_EQ(vt.at(0, 0).top, 0xFF0000u);
}

TEST(TerminalRenderer, SendsOnlyTheCellsThatChanged) {
    pc::TerminalRenderer r(pc::TerminalColours::direct);
    r.resize(80, 24);
    fe::Vt vt(80, 24);
    Frame a = quadrants();
    vt.feed(render(r, a));
    EXPECT_EQ(render(r, a), "");

    // A block of 20 x 10 pixels in colour 4 inside the red quadrant: 4 columns of 5 pixels,
    // and rows 40 to 49, which touch half cells 9 to 11, so cells 4 and 5 of each column.
    Frame b = a;
    for (int y = 40; y < 50; ++y)
        for (int x = 50; x < 70; ++x) b.pixels[y * 320 + x] = 4;
    int before = vt.cells_written();
    std::string diff = render(r, b);
    vt.feed(diff);
    EXPECT_EQ(vt.clears(), 1);
    EXPECT_EQ(vt.cells_written() - before, 4 * 2);
    EXPECT_EQ(vt.faults(), 0);

    // What the terminal now holds is what a full redraw of b shows.
    pc::TerminalRenderer fresh(pc::TerminalColours::direct);
    fresh.resize(80, 24);
    fe::Vt whole(80, 24);
    whole.feed(render(fresh, b));
    for (int row = 0; row < 24; ++row)
        for (int col = 0; col < 80; ++col) {
            EXPECT_EQ(vt.at(col, row).top, whole.at(col, row).top) << col << "," << row;
            EXPECT_EQ(vt.at(col, row).bottom, whole.at(col, row).bottom) << col << "," << row;
        }
}

TEST(TerminalRenderer, ResizeAndInvalidateRedrawEverything) {
    pc::TerminalRenderer r(pc::TerminalColours::direct);
    r.resize(80, 24);
    Frame a = quadrants();
    render(r, a);
    r.invalidate();
    fe::Vt vt(80, 24);
    vt.feed(render(r, a));
    EXPECT_EQ(vt.clears(), 1);
    EXPECT_EQ(vt.cells_written(), 64 * 24);

    r.resize(100, 40);
    fe::Vt bigger(100, 40);
    bigger.feed(render(r, a));
    EXPECT_EQ(bigger.cells_written(), 100 * 38);
    EXPECT_EQ(bigger.at(0, 0).top, fe::unset);
    EXPECT_EQ(bigger.at(0, 1).top, 0xFF0000u);
    EXPECT_EQ(bigger.at(99, 38).bottom, 0xFFFFFFu);
}

// However small the terminal, a frame draws what fits of the picture, or nothing, and
// never a cell outside it.
TEST(TerminalRenderer, TinyTerminalsShowWhatFitsOrNothing) {
    const int sizes[][2] = {{1, 1}, {1, 5}, {1, 0}, {0, 0}, {2, 1}, {3, 1}, {5, 2}, {80, 1}};
    for (const auto &[cols, rows] : sizes) {
        SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
        pc::TerminalRenderer r(pc::TerminalColours::direct);
        r.resize(cols, rows);
        std::string out = render(r, quadrants());
        const pc::TerminalFit &fit = r.fit();
        EXPECT_LE(fit.left + fit.cols, cols);
        EXPECT_LE(fit.top + fit.rows, rows);
        if (cols == 0 || rows == 0) continue;
        fe::Vt vt(cols, rows);
        vt.feed(out);
        EXPECT_EQ(vt.faults(), 0);
        EXPECT_EQ(vt.cells_written(), fit.cols * fit.rows);
    }
}

TEST(TerminalColours, ChosenFromTheEnvironment) {
    using pc::TerminalColours;
    struct Case {
        const char *colorterm, *term;
        TerminalColours want;
    };
    const Case cases[] = {
        {nullptr, "xterm-256color", TerminalColours::xterm256},
        {"", "screen-256color", TerminalColours::xterm256},
        {"truecolor", "xterm-256color", TerminalColours::direct},
        {"24bit", "tmux-256color", TerminalColours::direct},
        {nullptr, "xterm", TerminalColours::direct},
        {nullptr, nullptr, TerminalColours::direct},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pc::terminal_colours(c.colorterm, c.term), c.want)
            << (c.colorterm ? c.colorterm : "(unset)") << " " << (c.term ? c.term : "(unset)");
}

TEST(TerminalColours, NearestXtermColourOfAll240) {
    auto d2 = [](uint32_t a, uint32_t b) {
        int dr = int(a >> 16) - int(b >> 16), dg = int(a >> 8 & 255) - int(b >> 8 & 255),
            db = int(a & 255) - int(b & 255);
        return dr * dr + dg * dg + db * db;
    };
    // Ties between equally near colours may go either way; the distance may not.
    for (uint32_t r = 0; r < 256; r += 5)
        for (uint32_t g = 0; g < 256; g += 15)
            for (uint32_t b = 0; b < 256; b += 17) {
                uint32_t rgb = r << 16 | g << 8 | b;
                int best = 1 << 30;
                for (int n = 16; n < 256; ++n) best = std::min(best, d2(rgb, fe::xterm_colour(n)));
                int got = pc::xterm256_nearest(rgb);
                ASSERT_GE(got, 16);
                ASSERT_EQ(d2(rgb, fe::xterm_colour(got)), best) << std::hex << rgb;
            }
    EXPECT_EQ(pc::xterm256_nearest(0xFF0000), 196);
    EXPECT_EQ(pc::xterm256_nearest(0x808080), 244);
}

TEST(TerminalRenderer, Uses256ColoursWhenToldTo) {
    pc::TerminalRenderer r(pc::TerminalColours::xterm256);
    r.resize(80, 24);
    Frame f = quadrants();
    f.dac[3] = 40;  // red 162: nearest cube level 175
    std::string out = render(r, f);
    EXPECT_EQ(out.find("38;2;"), std::string::npos);
    EXPECT_EQ(out.find("48;2;"), std::string::npos);
    fe::Vt vt(80, 24);
    vt.feed(out);
    EXPECT_EQ(vt.at(8, 0).top, 0xAF0000u);
    EXPECT_EQ(vt.at(71, 23).bottom, 0xFFFFFFu);
}

// A pipe whose write end is full: the terminal that does not keep up.
class FullPipe : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0);
        std::string block(4096, 'x');
        while (write(fds_[1], block.data(), block.size()) > 0) filler_ += block.size();
        // Whatever part block was taken last is counted too.
        while (write(fds_[1], "x", 1) == 1) filler_++;
    }
    void TearDown() override {
        close(fds_[0]);
        close(fds_[1]);
    }
    // Reads what the pipe holds, dropping the filler bytes first.
    std::string read_out() {
        std::string got;
        char buf[8192];
        ssize_t n;
        while ((n = read(fds_[0], buf, sizeof buf)) > 0) {
            size_t skip = std::min<size_t>(filler_, n);
            filler_ -= skip;
            got.append(buf + skip, n - skip);
        }
        return got;
    }
    int fds_[2];
    size_t filler_ = 0;
};

TEST_F(FullPipe, FramesTheTerminalCannotTakeAreDroppedAndTheLatestFollows) {
    pc::TerminalScreen screen(fds_[1], pc::TerminalColours::direct);
    screen.resize(80, 24);
    Frame a = quadrants(), b = a, c = a;
    b.dac[3] = 30;
    c.dac[3] = 20;  // red quadrant of c: (20 * 255 + 31) / 63 = 81

    EXPECT_TRUE(screen.offer(a));  // rendered; nothing went out yet
    EXPECT_FALSE(screen.offer(b));
    EXPECT_FALSE(screen.offer(c));
    screen.catch_up();
    EXPECT_EQ(screen.frames_sent(), 1u);
    EXPECT_EQ(screen.bytes_written(), 0u);

    fe::Vt vt(80, 24);
    for (int i = 0; i < 1000 && !screen.idle(); ++i) {
        vt.feed(read_out());
        screen.catch_up();
    }
    vt.feed(read_out());
    EXPECT_TRUE(screen.idle());
    EXPECT_EQ(screen.frames_sent(), 2u);  // a, then c; b was dropped
    EXPECT_EQ(screen.frames_dropped(), 1u);
    EXPECT_EQ(vt.faults(), 0);
    EXPECT_EQ(vt.at(8, 0).top, 0x510000u);
    EXPECT_EQ(vt.at(71, 23).top, 0xFFFFFFu);
}

}  // namespace

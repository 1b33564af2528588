// The terminal front end as a person meets it: a viewer run in a tmux pane of the test's
// own, keys typed with send-keys, the screen read back with its colours by capture-pane.
#include <sys/types.h>

#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/front_end.h"
#include "support/tmux_pane.h"
#include "support/viewer_fixtures.h"
#include "support/vt_screen.h"

namespace {

namespace fs = std::filesystem;
using fe::Milliseconds;

constexpr Milliseconds patience{20000};
// Longer than a fade of 64 retraces.
constexpr Milliseconds fade{1500};

// The viewer in a pane with the terminal front end, under the terminal's name and colours.
class Tmux : public testing_support::ProgramPane {
  public:
    Tmux(const fs::path &folder, const std::string &viewer, int cols, int rows,
         const std::string &colorterm, const std::string &term)
        : ProgramPane(folder, viewer, cols, rows,
                      {"COLORTERM=" + colorterm, "TERM=" + term, "PINCEL_DISPLAY=terminal"}) {}

    fe::Vt screen(int cols, int rows) {
        fe::Vt vt(cols, rows);
        vt.feed(with_escapes());
        return vt;
    }
};

// Cells of the pane that lie wholly inside one colour of `screen` show it exactly; the
// picture fills `cols` x `rows` cells at (left, top) and nothing is drawn around it.
::testing::AssertionResult shows_picture(const fe::Vt &vt, const viewer_fixtures::Picture &screen,
                                         int left, int top, int cols, int rows,
                                         bool xterm256 = false) {
    int checked = 0;
    for (int row = 0; row < vt.rows(); ++row) {
        for (int col = 0; col < vt.cols(); ++col) {
            const fe::VtCell &cell = vt.at(col, row);
            bool inside = col >= left && col < left + cols && row >= top && row < top + rows;
            if (!inside) {
                if (cell.top != fe::unset || cell.bottom != fe::unset)
                    return ::testing::AssertionFailure()
                           << "cell " << col << "," << row << " outside the picture is drawn";
                continue;
            }
            for (int half = 0; half < 2; ++half) {
                int x0 = (col - left) * 320 / cols, x1 = (col - left + 1) * 320 / cols;
                int y0 = (2 * (row - top) + half) * 200 / (2 * rows);
                int y1 = (2 * (row - top) + half + 1) * 200 / (2 * rows);
                uint8_t index = screen.pixels[y0 * 320 + x0];
                bool uniform = true;
                for (int y = y0; y <= std::min(y1, 199); ++y)
                    for (int x = x0; x <= std::min(x1, 319); ++x)
                        uniform &= screen.pixels[y * 320 + x] == index;
                if (!uniform) continue;
                uint32_t got = half ? cell.bottom : cell.top;
                uint32_t want = screen.rgb(index);
                if (xterm256) want = fe::xterm_colour(fe::nearest_xterm(want));
                if (got != want)
                    return ::testing::AssertionFailure()
                           << "cell " << col << "," << row << (half ? " bottom" : " top") << " is "
                           << std::hex << got << ", not " << want;
                checked++;
            }
        }
    }
    if (checked < cols * rows) return ::testing::AssertionFailure() << "too few cells checked";
    return ::testing::AssertionSuccess();
}

class Terminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fe::have_program("tmux")) GTEST_SKIP() << "tmux is not installed";
    }

    // Runs `viewer` in a pane and takes it into graphics mode.
    void start(const std::string &viewer, const std::string &colorterm = "truecolor",
               const std::string &term = "screen") {
        screen_ = viewer_fixtures::screen_of(
            viewer, viewer_fixtures::write_viewer_picture(viewer, folder_.path()));
        tmux_ = std::make_unique<Tmux>(folder_.path(), viewer_fixtures::program_of(viewer), 100, 40,
                                       colorterm, term);
        ASSERT_TRUE(fe::eventually([&] { return tmux_->shows("continuar..."); }, patience))
            << tmux_->text();
        tmux_->run("send-keys a");
        bool xterm256 = colorterm.empty();
        // 100 x 40 cells: 100 x 76 half cells, one row of nothing above and below.
        ASSERT_TRUE(fe::eventually(
            [&] { return shows_picture(tmux_->screen(100, 40), screen_, 0, 1, 100, 38, xterm256); },
            patience))
            << shows_picture(tmux_->screen(100, 40), screen_, 0, 1, 100, 38, xterm256).message();
        EXPECT_EQ(tmux_->flag("alternate_on"), "1");
        EXPECT_EQ(tmux_->flag("cursor_flag"), "0");
    }

    // The pane is back on its normal screen and the terminal's settings are as they were.
    // A complete showing ends with a set of text mode, which clears the screen for the
    // shell. (viewer_endings_test.cpp ends showings by signals in tmux.)
    void expect_course_ended() {
        ASSERT_TRUE(fe::eventually([&] { return tmux_->shows("rc="); }, patience)) << tmux_->text();
        EXPECT_TRUE(tmux_->shows("rc=0")) << tmux_->text();
        EXPECT_EQ(tmux_->flag("alternate_on"), "0");
        EXPECT_EQ(tmux_->flag("cursor_flag"), "1");
        const std::string now = tmux_->text();
        EXPECT_EQ(now.substr(0, 5), "rc=0\n") << now;
        EXPECT_EQ(tmux_->with_escapes().find("8;2;"), std::string::npos);
        EXPECT_EQ(tmux_->with_escapes().find("8;5;"), std::string::npos);
        ASSERT_TRUE(fe::eventually([&] { return !tmux_->settings_after().empty(); }, patience));
        EXPECT_EQ(tmux_->settings_after(), tmux_->settings_before());
    }

    fe::TempFolder folder_;
    viewer_fixtures::Picture screen_;
    std::unique_ptr<Tmux> tmux_;
};

TEST_F(Terminal, ShowsThePictureInTheAlternateScreenAndLeavesTheTerminalAsItWas) {
    start("crudo");
    // The red quadrant's cells are one colour each: spaces on a red background.
    EXPECT_NE(tmux_->with_escapes().find("\x1b[48;2;255;0;0m"), std::string::npos);
    tmux_->run("send-keys b");
    expect_course_ended();
}

TEST_F(Terminal, RedrawsTheWholePictureWhenTheTerminalIsResized) {
    start("recuadro");
    tmux_->run("resize-window -x 80 -y 24");
    // 64 x 48 half cells, centred: 8 columns of nothing on each side.
    EXPECT_TRUE(fe::eventually(
        [&] { return shows_picture(tmux_->screen(80, 24), screen_, 8, 0, 64, 24); }, patience))
        << shows_picture(tmux_->screen(80, 24), screen_, 8, 0, 64, 24).message();
    // Back to the first size, so the terminal's settings end as they began.
    tmux_->run("resize-window -x 100 -y 40");
    EXPECT_TRUE(fe::eventually(
        [&] { return shows_picture(tmux_->screen(100, 40), screen_, 0, 1, 100, 38); }, patience));
    tmux_->run("send-keys b");
    expect_course_ended();
}

TEST_F(Terminal, UsesTheXtermColoursWithout24BitColour) {
    start("pantalla", "", "screen-256color");
    std::string captured = tmux_->with_escapes();
    EXPECT_EQ(captured.find("8;2;"), std::string::npos);
    EXPECT_NE(captured.find("48;5;"), std::string::npos);
    tmux_->run("send-keys b");
    expect_course_ended();
}

TEST_F(Terminal, SuspendGivesTheTerminalBackAndContinueBringsThePictureBack) {
    start("recuadro");
    pid_t viewer = tmux_->pid();
    ASSERT_GT(viewer, 0);
    // Ctrl-Z is a key at a key wait; outside one, and from a job control shell, the
    // program is stopped with SIGTSTP and continued, as `fg` does, with SIGCONT.
    ASSERT_EQ(kill(viewer, SIGTSTP), 0);
    EXPECT_TRUE(fe::eventually([&] { return tmux_->flag("alternate_on") == "0"; }, patience));
    EXPECT_EQ(tmux_->flag("cursor_flag"), "1");
    EXPECT_TRUE(tmux_->shows("continuar...")) << tmux_->text();

    ASSERT_EQ(kill(viewer, SIGCONT), 0);
    EXPECT_TRUE(fe::eventually(
        [&] {
            return tmux_->flag("alternate_on") == "1" &&
                   shows_picture(tmux_->screen(100, 40), screen_, 0, 1, 100, 38);
        },
        patience));
    EXPECT_EQ(tmux_->flag("cursor_flag"), "0");
    tmux_->run("send-keys b");
    expect_course_ended();
}

// A pane one column wide, from the start or from the middle of a fade, down to a single
// cell: the viewer shows what fits, or nothing, and goes on through its course.
TEST_F(Terminal, GoesOnInAPaneOneColumnWide) {
    screen_ = viewer_fixtures::screen_of(
        "pantalla", viewer_fixtures::write_viewer_picture("pantalla", folder_.path()));
    tmux_ = std::make_unique<Tmux>(folder_.path(), viewer_fixtures::pantalla, 1, 5, "truecolor",
                                   "screen");
    auto printed = [&](const std::string &s) {
        return fe::eventually([&] { return tmux_->everything().find(s) != std::string::npos; },
                              patience);
    };
    ASSERT_TRUE(printed("continuar...")) << tmux_->everything();
    tmux_->run("send-keys a");
    ASSERT_TRUE(fe::eventually([&] { return tmux_->flag("alternate_on") == "1"; }, patience));
    tmux_->run("resize-window -x 1 -y 1");
    std::this_thread::sleep_for(fade);  // in one cell
    tmux_->run("send-keys b");
    ASSERT_TRUE(printed("rc=0")) << tmux_->everything();
}

TEST_F(Terminal, GoesOnWhenThePaneNarrowsToOneColumnMidFade) {
    screen_ = viewer_fixtures::screen_of(
        "recuadro", viewer_fixtures::write_viewer_picture("recuadro", folder_.path()));
    tmux_ = std::make_unique<Tmux>(folder_.path(), viewer_fixtures::recuadro, 100, 40, "truecolor",
                                   "screen");
    ASSERT_TRUE(fe::eventually([&] { return tmux_->shows("continuar..."); }, patience));
    tmux_->run("send-keys a");
    ASSERT_TRUE(fe::eventually([&] { return tmux_->flag("alternate_on") == "1"; }, patience));
    tmux_->run("resize-window -x 1 -y 5");
    std::this_thread::sleep_for(fade);
    tmux_->run("resize-window -x 100 -y 40");
    EXPECT_TRUE(fe::eventually(
        [&] { return shows_picture(tmux_->screen(100, 40), screen_, 0, 1, 100, 38); }, patience))
        << shows_picture(tmux_->screen(100, 40), screen_, 0, 1, 100, 38).message();
    tmux_->run("send-keys b");
    EXPECT_TRUE(fe::eventually([&] { return tmux_->shows("rc="); }, patience)) << tmux_->text();
    EXPECT_TRUE(tmux_->shows("rc=0")) << tmux_->text();
}

}  // namespace

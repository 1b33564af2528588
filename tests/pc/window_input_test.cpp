// The window's keyboard and mouse as a program sees them: keys held from SDL's key down to
// its key up, Shift included; the mouse in picture pixels at the window's first size, at
// another and full screen; the driver's pointer drawn over the picture and never into the
// frame buffer. The probe runs in a window of an Xvfb server, driven through xdotool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "support/front_end.h"
#include "support/png_file.h"
#include "support/x_server_suite.h"
#include "window_render.h"

namespace {

using fe::Milliseconds;

constexpr Milliseconds patience{20000};

class WindowInput : public fe::XServerSuite {
  protected:
    void SetUp() override {
        fe::XServerSuite::SetUp();
        if (IsSkipped()) return;
        if (!fe::have_program("xdotool")) GTEST_SKIP() << "xdotool is not installed";
        log_ = (folder_.path() / "log.txt").string();
        shot_ = (folder_.path() / "shot.png").string();
        child_ = std::make_unique<fe::Child>(
            INPUT_PROBE_PATH, folder_.path(),
            fe::environment_with({"DISPLAY=" + x_->display(), "PINCEL_DISPLAY=window",
                                  "LSAN_OPTIONS=detect_leaks=0", "PROBE_LOG=" + log_,
                                  "PINCEL_SCREENSHOT=" + shot_}));
        window_ = x_->find_window("input_probe", patience);
        ASSERT_NE(window_, 0u);
        ASSERT_TRUE(logged("ready\n"));
    }
    // A probe that has not ended by itself is ended with Esc, its window perhaps going.
    void TearDown() override {
        if (child_ && child_->running()) run_xdotool("key Escape");
        if (child_) child_->wait(patience);
    }

    std::string log() {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool logged(const std::string &text) {
        return fe::eventually([&] { return log().find(text) != std::string::npos; }, patience);
    }
    // `text` logged after everything seen so far by this call.
    bool logged_next(const std::string &text) {
        size_t at = std::string::npos;
        bool found = fe::eventually(
            [&] { return (at = log().find(text, seen_)) != std::string::npos; }, patience);
        if (found) seen_ = at + text.size();
        return found;
    }
    bool run_xdotool(const std::string &command) {
        std::string w = std::to_string(window_);
        return std::system(("DISPLAY=" + x_->display() + " xdotool windowfocus --sync " + w + " " +
                            command + " 2>/dev/null")
                               .c_str()) == 0;
    }
    void xdotool(const std::string &command) { ASSERT_TRUE(run_xdotool(command)) << command; }
    // Moves the mouse over the middle of picture pixel (x, y) as the window is now.
    void point_at(int x, int y) {
        fe::Box b = x_->geometry(window_);
        pc::Rect p = pc::picture_rect(b.width, b.height);
        int wx = p.x + (2 * x + 1) * p.w / 640, wy = p.y + (2 * y + 1) * p.h / 400;
        xdotool("mousemove --window " + std::to_string(window_) + " " + std::to_string(wx) + " " +
                std::to_string(wy));
    }

    fe::TempFolder folder_;
    std::string log_, shot_;
    size_t seen_ = 0;
    std::unique_ptr<fe::Child> child_;
    unsigned long window_ = 0;
};

TEST_F(WindowInput, KeysAreHeldFromTheirPressToTheirRelease) {
    EXPECT_NE(log().find("mouse ffff\n"), std::string::npos) << "a window has a mouse";
    xdotool("keydown Up");
    ASSERT_TRUE(logged("up 1 left 0 a 0 shift 0")) << log();
    EXPECT_TRUE(logged("key e0\nkey 48\n")) << log();
    // Held on: no typematic guess, the key up says when it ends. The probe's first line
    // says "up 0" too, so the release is looked for after the press.
    xdotool("sleep 1 keyup Up");
    const size_t pressed = log().find("up 1");
    ASSERT_TRUE(fe::eventually(
        [&] { return log().find("up 0 left 0 a 0 shift 0", pressed) != std::string::npos; },
        patience))
        << log();
    EXPECT_EQ(log().find("up 0", pressed), log().rfind("up 0")) << log();
    xdotool("keydown shift+a");
    EXPECT_TRUE(logged("up 0 left 0 a 1 shift 1")) << log();
    EXPECT_TRUE(logged("key 41\n")) << log();
    xdotool("keyup shift+a keydown Left");
    EXPECT_TRUE(logged("up 0 left 1 a 0 shift 0")) << log();
    xdotool("keyup Left key Escape");
    EXPECT_TRUE(logged("done\n")) << log();
}

TEST_F(WindowInput, TheMouseIsInPicturePixelsAtAnySize) {
    // Moved until the window takes the pointer's moves: it may be shown a moment after the
    // probe is ready.
    ASSERT_TRUE(fe::eventually(
        [&] {
            point_at(100, 50);
            return log().find("mouse 200 50 0\n") != std::string::npos;
        },
        patience))
        << log();
    point_at(160, 100);
    ASSERT_TRUE(logged_next("mouse 320 100 0\n")) << log();
    xdotool("mousedown 1");
    EXPECT_TRUE(logged_next("mouse 320 100 1\n")) << log();
    xdotool("mouseup 1");
    EXPECT_TRUE(logged_next("mouse 320 100 0\n")) << log();
    // A wide window: bars at the sides.
    xdotool("windowsize --sync " + std::to_string(window_) + " 900 400");
    point_at(10, 190);
    EXPECT_TRUE(logged("mouse 20 190 0\n")) << log();
    point_at(319, 0);
    EXPECT_TRUE(logged("mouse 638 0 0\n")) << log();
    // Full screen.
    ASSERT_TRUE(x_->type(window_, "alt+Return"));
    EXPECT_TRUE(fe::eventually([&] { return x_->geometry(window_).width == 1280; }, patience));
    point_at(300, 20);
    EXPECT_TRUE(logged("mouse 600 20 0\n")) << log();
    xdotool("mousedown 3");
    EXPECT_TRUE(logged("mouse 600 20 2\n")) << log();
    xdotool("mouseup 3");
}

TEST_F(WindowInput, ThePointerIsDrawnOverThePictureNotIntoIt) {
    ASSERT_TRUE(fe::eventually(
        [&] {
            point_at(100, 60);
            return log().find("mouse 200 60 0\n") != std::string::npos;
        },
        patience))
        << log();
    // Inside the arrow, a pixel down and to the right of its tip, it is white.
    fe::Box b = x_->geometry(window_);
    pc::Rect p = pc::picture_rect(b.width, b.height);
    int wx = p.x + (2 * 101 + 1) * p.w / 640, wy = p.y + (2 * 63 + 1) * p.h / 400;
    EXPECT_TRUE(
        fe::eventually([&] { return x_->capture(window_).at(wx, wy) == 0xFFFFFF; }, patience));
    // The screenshot at the key wait is the frame buffer: black all over.
    xdotool("key x");
    ASSERT_TRUE(logged("key 78\n")) << log();
    auto shot = testing_support::read_png(shot_);
    ASSERT_TRUE(shot);
    int lit = 0;
    for (uint8_t v : shot->bytes) lit += v != 0;
    EXPECT_EQ(lit, 0);
}

}  // namespace

// The window front end in this process, on an X server of the test's own: what it puts on
// the screen, counted by its own statistics and seen from the server.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/x_server_suite.h"
#include "vga.h"
#include "window_display.h"

namespace {

using fe::Milliseconds;
using Clock = std::chrono::steady_clock;

constexpr Milliseconds patience{10000};

// The whole screen in colour 1 at `level` of grey (0 to 63).
pc::Frame grey(uint8_t level) {
    pc::Frame f{};
    f.pixels.fill(1);
    f.dac[3] = f.dac[4] = f.dac[5] = level;
    return f;
}

class WindowDisplay : public fe::XServerSuite {
  protected:
    void SetUp() override {
        fe::XServerSuite::SetUp();
        if (IsSkipped()) return;
        setenv("DISPLAY", x_->display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        window_ = pc::open_window_display(title());
        ASSERT_NE(window_, nullptr);
    }
    static std::string title() {
        return ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    // Shows `frame` at each of the adapter's frames for `how_long`, as a program waiting
    // for a key does.
    void hand_over(const pc::Frame &frame, Milliseconds how_long) {
        auto end = Clock::now() + how_long;
        while (Clock::now() < end) {
            window_->show(frame);
            std::this_thread::sleep_for(pc::Vga::frame_period_ns);
        }
    }

    std::unique_ptr<pc::WindowDisplay> window_;
};

TEST_F(WindowDisplay, PresentsNothingWhileNothingChanges) {
    window_->set_mode(pc::mode_graphics);
    const pc::Frame picture = grey(40);
    window_->show(picture);
    unsigned long w = x_->find_window(title(), patience);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(fe::eventually([&] { return window_->stats().frames_presented == 1; }, patience));
    // The window's first exposes come and go.
    hand_over(picture, Milliseconds(500));
    const uint64_t settled = window_->stats().presents;

    hand_over(picture, Milliseconds(1500));
    pc::WindowStats still = window_->stats();
    EXPECT_EQ(still.presents, settled) << "presents of a still picture";
    EXPECT_EQ(still.frames_presented, 1u);
    EXPECT_GT(still.frames_shown, 100u);

    // Hidden in text mode, whatever it is handed.
    window_->set_mode(pc::mode_text);
    ASSERT_TRUE(
        fe::eventually([&] { return x_->find_window(title(), Milliseconds(0)) == 0; }, patience));
    const uint64_t hidden = window_->stats().presents;
    hand_over(grey(10), Milliseconds(1000));
    EXPECT_EQ(window_->stats().presents, hidden) << "presents while hidden";

    // A new frame is presented once.
    window_->set_mode(pc::mode_graphics);
    hand_over(grey(20), Milliseconds(1000));
    EXPECT_EQ(window_->stats().frames_presented, 2u);
}

// A fade of 64 frames at the adapter's pace, watched from the server as fast as it can be
// looked at: the levels seen only ever go up, many of them show, and each frame was
// presented.
TEST_F(WindowDisplay, AFadesFramesAllArriveInOrder) {
    window_->set_mode(pc::mode_graphics);
    window_->show(grey(0));
    unsigned long w = x_->find_window(title(), patience);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(fe::eventually([&] { return window_->stats().frames_presented == 1; }, patience));

    std::atomic<bool> fading = true;
    std::vector<uint32_t> seen;
    std::thread watcher([&] {
        while (fading) {
            fe::Capture c = x_->capture(w);
            if (c.width > 0) seen.push_back(c.at(c.width / 2, c.height / 2) & 0xFF);
        }
    });
    auto next = Clock::now();
    for (uint8_t level = 1; level <= 63; ++level) {
        window_->show(grey(level));
        next += pc::Vga::frame_period_ns;
        std::this_thread::sleep_until(next);
    }
    std::this_thread::sleep_for(Milliseconds(200));
    fading = false;
    watcher.join();

    ASSERT_FALSE(seen.empty());
    for (size_t i = 1; i < seen.size(); ++i) ASSERT_GE(seen[i], seen[i - 1]) << "sample " << i;
    EXPECT_EQ(seen.back(), pc::expand6(63));
    std::vector<uint32_t> levels = seen;
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    EXPECT_GE(levels.size(), 16u) << "levels seen during the fade";
    const pc::WindowStats stats = window_->stats();
    // Without vsync each frame is presented; with it, the newest at each refresh.
    if (!stats.vsync) {
        EXPECT_EQ(stats.frames_presented, 64u);
    }
}

}  // namespace

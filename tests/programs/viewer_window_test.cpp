// The window front end as a person meets it: each viewer run with PINCEL_DISPLAY=window on
// an X server of the test's own, its window looked at from the server after the fade-in.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/front_end.h"
#include "support/gif_file.h"
#include "support/png_file.h"
#include "support/viewer_fixtures.h"
#include "support/x_server_suite.h"

namespace {

namespace fs = std::filesystem;
using fe::Milliseconds;

constexpr Milliseconds patience{20000};

std::string viewer_path(const std::string &name) {
    if (name == "fe_keys_probe") return KEYS_PROBE_PATH;
    return viewer_fixtures::program_of(name);
}

// SDL's video brings D-Bus and the GL driver along, which keep blocks to the end; in a
// sanitized build the viewers' own leaks are looked for by the headless tests.
std::vector<std::string> window_environment(std::vector<std::string> settings) {
    settings.push_back("PINCEL_DISPLAY=window");
    settings.push_back("LSAN_OPTIONS=detect_leaks=0");
    return fe::environment_with(settings);
}

bool close_colour(uint32_t a, uint32_t b, int tolerance = 2) {
    for (int shift : {0, 8, 16}) {
        int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

// Whether `c` shows `screen` in `box`, sampled away from the edges between colours.
::testing::AssertionResult shows(const fe::Capture &c, const fe::Box &box,
                                 const viewer_fixtures::Picture &screen) {
    for (int sy = 5; sy < 200; sy += 10) {
        for (int sx = 5; sx < 320; sx += 10) {
            uint8_t index = screen.pixels[sy * 320 + sx];
            bool edge = false;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    edge |= screen.pixels[(sy + dy) * 320 + sx + dx] != index;
            if (edge) continue;
            int x = box.left + (2 * sx + 1) * box.width / 640;
            int y = box.top + (2 * sy + 1) * box.height / 400;
            // Past the screen's edge: not to be seen.
            if (x >= c.width || y >= c.height) continue;
            if (!close_colour(c.at(x, y), screen.rgb(index)))
                return ::testing::AssertionFailure()
                       << "screen (" << sx << "," << sy << ") at window (" << x << "," << y
                       << ") is " << std::hex << c.at(x, y) << ", not " << screen.rgb(index);
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult four_to_three(const fe::Box &b) {
    // Within a pixel of 4:3 each way.
    if (std::abs(b.width * 3 - b.height * 4) <= 4) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << b.width << "x" << b.height << " is not 4:3";
}

class Window : public fe::XServerSuite {
  protected:
    void SetUp() override {
        fe::XServerSuite::SetUp();
        if (IsSkipped()) return;
        if (!fe::have_program("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    }

    // Starts `name` on its picture, passes its first key wait and waits for the fade-in.
    void start(const std::string &name) {
        launch(name);
        ASSERT_TRUE(faded_in()) << "the picture never showed in full";
    }

    // The first key wait ends with standard input; the second waits for the window.
    void launch_without_input(const std::string &name) {
        screen_ = viewer_fixtures::screen_of(
            name, viewer_fixtures::write_viewer_picture(name, folder_.path()));
        name_ = name;
        child_ = std::make_unique<fe::Child>(viewer_path(name), folder_.path(),
                                             window_environment({"DISPLAY=" + x_->display()}));
        child_->end_input();
        window_ = x_->find_window(name, patience);
        ASSERT_NE(window_, 0u) << "no window titled " << name;
    }

    void launch(const std::string &name) {
        name_ = name;
        // The keys probe reads no picture.
        if (name != "fe_keys_probe") {
            screen_ = viewer_fixtures::screen_of(
                name, viewer_fixtures::write_viewer_picture(name, folder_.path()));
        }
        child_ = std::make_unique<fe::Child>(viewer_path(name), folder_.path(),
                                             window_environment({"DISPLAY=" + x_->display()}));
        ASSERT_TRUE(fe::eventually(
            [&] { return child_->output().find("Presione") != std::string::npos; }, patience))
            << child_->output();
        child_->type("a");
        window_ = x_->find_window(name, patience);
        ASSERT_NE(window_, 0u) << "no window titled " << name;
    }

    bool faded_in() {
        return fe::eventually(
            [&] {
                fe::Capture c = x_->capture(window_);
                fe::Box b = picture_box(c);
                return b.width > 0 && shows(c, b, screen_);
            },
            patience);
    }

    // The program's course ends with status 0 and its window is gone.
    void expect_course_ends() {
        std::optional<int> status = child_->wait(patience);
        ASSERT_TRUE(status.has_value()) << "still running";
        EXPECT_EQ(*status, 0) << child_->output();
        EXPECT_EQ(x_->find_window(name_, Milliseconds(0)), 0u);
    }

    fe::TempFolder folder_;
    std::string name_;
    viewer_fixtures::Picture screen_;
    std::unique_ptr<fe::Child> child_;
    unsigned long window_ = 0;
};

class EachViewer : public Window, public ::testing::WithParamInterface<viewer_fixtures::Viewer> {};

TEST_P(EachViewer, ShowsItsPictureAtFourToThree) {
    start(GetParam().name);
    fe::Box g = x_->geometry(window_);
    EXPECT_TRUE(four_to_three(g)) << "window";
    // A comfortable size: a whole multiple of 320 x 240, as large as fits two thirds of
    // the 1280 x 1024 desktop.
    EXPECT_EQ(g.width, 640);
    fe::Capture c = x_->capture(window_);
    fe::Box b = picture_box(c);
    EXPECT_TRUE(four_to_three(b));
    EXPECT_EQ(b.width, g.width);
    EXPECT_TRUE(shows(c, b, screen_));

    ASSERT_TRUE(x_->type(window_, "x"));
    expect_course_ends();
}

// Without an X server there is no window, decided at once, and the program runs its
// course headless.
TEST(WindowWithoutServer, TheProgramRunsOnWithoutAWindow) {
    fe::TempFolder folder;
    viewer_fixtures::write_viewer_picture("crudo", folder.path());
    fe::Child child(viewer_fixtures::crudo, folder.path(), window_environment({"DISPLAY=:9999"}));
    child.type("ab");
    std::optional<int> status = child.wait(patience);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 0) << child.output();
}

// An X server that takes the connection and never answers: the program gives up on the
// window after a few seconds and runs on.
TEST(WindowWithoutServer, AServerThatNeverAnswersDoesNotHoldTheProgramUp) {
    int number = 0;
    std::string path;
    for (int n = 500; n < 600 && path.empty(); ++n) {
        std::string candidate = "/tmp/.X11-unix/X" + std::to_string(n);
        if (!fs::exists(candidate) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
            number = n;
            path = candidate;
        }
    }
    ASSERT_FALSE(path.empty());
    fs::create_directories("/tmp/.X11-unix");
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);

    fe::TempFolder folder;
    viewer_fixtures::write_viewer_picture("crudo", folder.path());
    fe::Child child(viewer_fixtures::crudo, folder.path(),
                    window_environment({"DISPLAY=:" + std::to_string(number)}));
    child.type("ab");
    std::optional<int> status = child.wait(patience);
    close(listener);
    fs::remove(path);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 0) << child.output();
}

INSTANTIATE_TEST_SUITE_P(Viewers, EachViewer, ::testing::ValuesIn(viewer_fixtures::viewers()),
                         [](const auto &info) { return info.param.name; });

TEST_F(Window, ResizingAndFullScreenKeepFourToThree) {
    start("crudo");
    std::string resize =
        "DISPLAY=" + x_->display() + " xdotool windowsize " + std::to_string(window_) + " 800 400";
    ASSERT_EQ(std::system(resize.c_str()), 0);
    fe::Box b;
    ASSERT_TRUE(fe::eventually(
        [&] {
            fe::Capture c = x_->capture(window_);
            b = picture_box(c);
            return c.width == 800 && b.height == 400 && shows(c, b, screen_);
        },
        patience));
    EXPECT_TRUE(four_to_three(b));
    EXPECT_NEAR(b.left, (800 - b.width) / 2, 1);

    ASSERT_TRUE(x_->type(window_, "alt+Return"));
    ASSERT_TRUE(fe::eventually(
        [&] {
            fe::Capture c = x_->capture(window_);
            b = picture_box(c);
            return c.width == 1280 && c.height == 1024 && b.width == 1280 && shows(c, b, screen_);
        },
        patience))
        << "full screen is " << x_->geometry(window_).width << "x" << x_->geometry(window_).height
        << ", the picture " << b.width << "x" << b.height;
    EXPECT_TRUE(four_to_three(b));
    EXPECT_NEAR(b.top, (1024 - 960) / 2, 1);

    ASSERT_TRUE(x_->type(window_, "alt+Return"));
    ASSERT_TRUE(fe::eventually([&] { return x_->geometry(window_).width == 800; }, patience));
    // Alt+Enter is the front end's own: the program still waits for its key.
    EXPECT_TRUE(child_->running());
    ASSERT_TRUE(x_->type(window_, "x"));
    expect_course_ends();
}

// The colour of a picture at a point given as a fraction of its width and height.
uint32_t at_fraction(const testing_support::Rgb &rgb, double fx, double fy) {
    const int x = static_cast<int>(fx * rgb.width), y = static_cast<int>(fy * rgb.height);
    const uint8_t *p = rgb.bytes.data() + 3 * (static_cast<size_t>(y) * rgb.width + x);
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

TEST_F(Window, F12SavesTheScreenAsPngAndTheProgramNeverSeesIt) {
    // A screenshot from an earlier run stays as it is: the counter goes past it.
    std::ofstream(folder_.path() / "crudo-001.png") << "earlier";
    start("crudo");
    ASSERT_TRUE(x_->type(window_, "F12"));
    fs::path saved = folder_.path() / "crudo-002.png";
    ASSERT_TRUE(
        fe::eventually([&] { return testing_support::read_png(saved).has_value(); }, patience));
    const std::optional<testing_support::Rgb> png = testing_support::read_png(saved);
    ASSERT_TRUE(png);
    EXPECT_GE(png->width, 320);
    EXPECT_GE(png->height, 200);
    EXPECT_EQ(at_fraction(*png, 0.25, 0.25), 0xFF0000u);
    EXPECT_EQ(at_fraction(*png, 0.75, 0.25), 0x00FF00u);
    EXPECT_EQ(at_fraction(*png, 0.25, 0.75), 0x0000FFu);
    EXPECT_EQ(at_fraction(*png, 0.75, 0.75), 0xFFFFFFu);

    // Had the program taken F12 as its key it would fade out and end within a second (64
    // frames); it goes on waiting with the picture in full.
    EXPECT_FALSE(fe::eventually(
        [&] {
            fe::Capture c = x_->capture(window_);
            return !child_->running() || !shows(c, picture_box(c), screen_);
        },
        Milliseconds(1500)));
    ASSERT_TRUE(x_->type(window_, "F12"));
    ASSERT_TRUE(
        fe::eventually([&] { return fs::exists(folder_.path() / "crudo-003.png"); }, patience));
    std::ifstream earlier(folder_.path() / "crudo-001.png");
    std::string kept;
    earlier >> kept;
    EXPECT_EQ(kept, "earlier");

    ASSERT_TRUE(x_->type(window_, "x"));
    expect_course_ends();
}

TEST_F(Window, F11RecordsTheScreenAsGifAndTheProgramNeverSeesIt) {
    std::ofstream(folder_.path() / "crudo-001.gif") << "earlier";
    start("crudo");
    ASSERT_TRUE(x_->type(window_, "F11"));
    // Had the program taken F11 as its key it would fade out and end.
    EXPECT_FALSE(fe::eventually([&] { return !child_->running(); }, Milliseconds(1000)));
    ASSERT_TRUE(x_->type(window_, "F11"));
    const fs::path saved = folder_.path() / "crudo-002.gif";
    ASSERT_TRUE(
        fe::eventually([&] { return testing_support::read_gif(saved).has_value(); }, patience));
    const auto gif = testing_support::read_gif(saved);
    ASSERT_TRUE(gif);
    ASSERT_FALSE(gif->frames.empty());
    int length_cs = 0;
    for (const auto &f : gif->frames) length_cs += f.delay_cs;
    EXPECT_GE(length_cs, 80) << "from one F11 to the other";
    const auto &rgb = gif->frames.back().picture.bytes;
    const auto at = [&](int x, int y) {
        const uint8_t *p = &rgb[(y * 320 + x) * 3];
        return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    };
    EXPECT_EQ(at(80, 50), 0xFF0000u);
    EXPECT_EQ(at(240, 50), 0x00FF00u);
    EXPECT_EQ(at(80, 150), 0x0000FFu);
    EXPECT_EQ(at(240, 150), 0xFFFFFFu);
    ASSERT_TRUE(x_->type(window_, "x"));
    expect_course_ends();
}

TEST_F(Window, KeysReachTheProgramAsThePcConsoleGivesThem) {
    launch("fe_keys_probe");
    ASSERT_TRUE(x_->type(window_, "a shift+b space Return Escape"));
    // Escape ended the probe's loop: it saw each key once, in order.
    ASSERT_TRUE(child_->wait(patience).has_value());
    EXPECT_NE(child_->output().find("97 66 32 13 27 "), std::string::npos) << child_->output();
}

TEST_F(Window, CursorAndFunctionKeysComeAsTwoCharacters) {
    launch("fe_keys_probe");
    ASSERT_TRUE(x_->type(window_,
                         "Right Left Up Down Home End Prior Next Insert Delete F1 F10 "
                         "F11 F11 F12 ctrl+a ctrl+z BackSpace Tab q"));
    ASSERT_TRUE(child_->wait(patience).has_value());
    // F11 and F12 are the front end's own and never arrive.
    EXPECT_NE(child_->output().find("224 77 224 75 224 72 224 80 224 71 224 79 224 73 224 81 "
                                    "224 82 224 83 0 59 0 68 1 26 8 9 113 "),
              std::string::npos)
        << child_->output();
}

TEST_F(Window, TheWindowsKeysStillCountWhenStandardInputHasEnded) {
    launch_without_input("recuadro");
    ASSERT_TRUE(faded_in());
    EXPECT_FALSE(fe::eventually([&] { return !child_->running(); }, Milliseconds(1500)));
    ASSERT_TRUE(x_->type(window_, "x"));
    expect_course_ends();
}

// The same window with no window manager, with Debian's twm and openbox, and with the
// test's own: each test on an X server of its own.
class UnderManager : public Window, public ::testing::WithParamInterface<fe::Manager> {
  protected:
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    void SetUp() override {
        if (!fe::have_program("xdotool")) GTEST_SKIP() << "xdotool is not installed";
        server_ = fe::XServer::start(1280, 1024, GetParam());
        if (!server_) GTEST_SKIP() << "Xvfb or the window manager is not installed";
        x_ = server_.get();
    }
    void TearDown() override {
        child_.reset();
        x_ = nullptr;
        server_.reset();
    }

    // The window is `width` wide and shows the whole picture, 4:3, as large as its size
    // allows and in its middle (as far as the screen shows it).
    bool shows_the_whole_picture(int width) {
        return fe::eventually(
            [&] {
                const fe::Box g = x_->geometry(window_);
                const int w = std::min(g.width, g.height * 4 / 3), h = w * 3 / 4;
                const fe::Box expected{(g.width - w) / 2, (g.height - h) / 2, w, h};
                const fe::Capture c = x_->capture(window_);
                const fe::Box seen = picture_box(c);
                return g.width == width && c.width == width &&
                       std::abs(seen.left - expected.left) <= 2 &&
                       std::abs(seen.top - expected.top) <= 2 && shows(c, expected, screen_);
            },
            patience);
    }

    std::unique_ptr<fe::XServer> server_;
};

TEST_P(UnderManager, AltEnterShowsTheWholePictureAtEachSize) {
    start("crudo");
    ASSERT_TRUE(shows_the_whole_picture(640));
    std::string resize =
        "DISPLAY=" + x_->display() + " xdotool windowsize " + std::to_string(window_) + " 800 400";
    ASSERT_EQ(std::system(resize.c_str()), 0);
    ASSERT_TRUE(shows_the_whole_picture(800));
    ASSERT_TRUE(x_->type(window_, "alt+Return"));
    EXPECT_TRUE(shows_the_whole_picture(1280))
        << "full screen is " << x_->geometry(window_).width << "x" << x_->geometry(window_).height;
    ASSERT_TRUE(x_->type(window_, "alt+Return"));
    EXPECT_TRUE(shows_the_whole_picture(800))
        << "back from full screen, " << x_->geometry(window_).width << "x"
        << x_->geometry(window_).height;
    ASSERT_TRUE(x_->type(window_, "x"));
    expect_course_ends();
}

std::string manager_name(const ::testing::TestParamInfo<fe::Manager> &info) {
    switch (info.param) {
        case fe::Manager::own:
            return "own";
        case fe::Manager::none:
            return "none";
        case fe::Manager::twm:
            return "twm";
        case fe::Manager::openbox:
            return "openbox";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Managers, UnderManager,
                         ::testing::Values(fe::Manager::none, fe::Manager::twm,
                                           fe::Manager::openbox, fe::Manager::own),
                         manager_name);

}  // namespace

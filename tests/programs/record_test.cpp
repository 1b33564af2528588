// crudo's course recorded headless and read back with giflib: black at the switch to
// graphics, each kept frame of the fades a step of the palette, in order and on time,
// the picture after the fade-in what the screenshot shows; the file whole when the
// program is ended by Ctrl-C or SIGTERM, and a recording that cannot be written leaving
// the program's course alone and no file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/gif_file.h"
#include "support/pty_process.h"
#include "support/viewer_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace viewer_fixtures;
using testing_support::describe;
using testing_support::Gif;
using testing_support::Milliseconds;
using testing_support::PtyProcess;
using testing_support::read_gif;

constexpr Milliseconds quick{5000};
constexpr Milliseconds showing{15000};
constexpr double period_ms = 1000.0 / 70.086;

// crudo's picture and the pictures of its fades: step k of the fade-in takes every
// component up to k, step k of the fade-out takes k from each (63 is all black).
class Course {
  public:
    Course() : picture_(make_picture(320, 200)) {
        write_files(folder_, viewer("crudo").files(picture_));
        for (int k = 0; k < 64; ++k) {
            std::array<uint8_t, 768> in{}, out{};
            for (int i = 0; i < 768; ++i) {
                in[i] = std::min<uint8_t>(picture_.palette[i], static_cast<uint8_t>(k));
                out[i] = static_cast<uint8_t>(std::max(picture_.palette[i] - k, 0));
            }
            fade_in_.push_back(shown(picture_.pixels, in).bytes);
            fade_out_.push_back(shown(picture_.pixels, out).bytes);
        }
    }

    const TempFolder &folder() const { return folder_; }
    fs::path recording() const { return folder_.path() / "course.gif"; }
    fs::path screenshot() const { return folder_.path() / "shot.png"; }
    std::vector<std::string> settings() const {
        return {"PINCEL_RECORD=" + recording().string(),
                "PINCEL_SCREENSHOT=" + screenshot().string()};
    }

    // The step of `fade` that `bytes` shows, if any.
    static std::optional<int> step(const std::vector<std::vector<uint8_t>> &fade,
                                   const std::vector<uint8_t> &bytes) {
        for (size_t k = 0; k < fade.size(); ++k)
            if (fade[k] == bytes) return static_cast<int>(k);
        return std::nullopt;
    }

    // The first frame is the mode set's black, unless the fade's first step was set within
    // the frame the switch came in: then that frame never showed black and the step opens.
    void expect_opening(const Gif &gif) const {
        ASSERT_FALSE(gif.frames.empty());
        const auto k = step(fade_in_, gif.frames.front().picture.bytes);
        EXPECT_TRUE(k && *k <= 1) << "black, or the fade's first step";
    }

    // Checks the frames from `first` on as a fade: steps rising, most of them kept, and
    // with `on_time` each within 10 ms of its step's retrace (on the real clock a loaded
    // machine may stretch the fade). Returns the index of the first frame that is no step
    // of it.
    static size_t expect_fade(const Gif &gif, size_t first,
                              const std::vector<std::vector<uint8_t>> &fade, bool to_end,
                              bool on_time = false) {
        int64_t start_cs = 0;
        for (size_t i = 0; i < first; ++i) start_cs += gif.frames[i].delay_cs;
        double earliest = 1e9, latest = -1e9;
        int previous = -1;
        size_t i = first;
        for (; i < gif.frames.size(); ++i) {
            const auto k = step(fade, gif.frames[i].picture.bytes);
            if (!k) break;
            EXPECT_GT(*k, previous) << "frame " << i << " goes back in the fade";
            previous = *k;
            // Step k shows k frames after the fade's first.
            const double offset_ms = static_cast<double>(start_cs) * 10 - *k * period_ms;
            earliest = std::min(earliest, offset_ms);
            latest = std::max(latest, offset_ms);
            start_cs += gif.frames[i].delay_cs;
        }
        EXPECT_GT(i - first, 30u) << "most of the 64 steps are kept";
        if (on_time) {
            EXPECT_LE(latest - earliest, 20.0) << "a frame more than 10 ms off its time";
        }
        if (to_end) {
            EXPECT_EQ(previous, static_cast<int>(fade.size()) - 1);
        }
        return i;
    }

    Picture picture_;
    TempFolder folder_;
    std::vector<std::vector<uint8_t>> fade_in_, fade_out_;
};

std::vector<fs::path> files_in(const fs::path &dir) {
    std::vector<fs::path> names;
    for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

void expect_delays_allowed(const Gif &gif) {
    for (size_t i = 0; i < gif.frames.size(); ++i)
        EXPECT_GE(gif.frames[i].delay_cs, 2) << "frame " << i;
}

TEST(Recording, CrudosCourseFromBlackThroughBothFades) {
    Course course;
    const auto run = testing_support::run_plain(
        launch_in(course.folder().path(), crudo, course.settings()), showing);
    ASSERT_TRUE(run.ending) << "still running";
    EXPECT_EQ(describe(*run.ending), "exit status 0") << run.err;
    EXPECT_EQ(run.err, "");
    const auto gif = read_gif(course.recording());
    ASSERT_TRUE(gif) << "not a whole GIF";
    const auto shot = read_png(course.screenshot());
    ASSERT_TRUE(shot);
    ASSERT_FALSE(gif->frames.empty());
    course.expect_opening(*gif);
    expect_delays_allowed(*gif);
    // The mode set's black, then the fade-in's steps up to the whole picture, then the
    // fade-out's down to black again.
    const size_t after_in = Course::expect_fade(*gif, 1, course.fade_in_, false);
    ASSERT_GT(after_in, 1u);
    EXPECT_EQ(gif->frames[after_in - 1].picture.bytes, shot->bytes)
        << "the fade-in ends on what the screenshot shows";
    EXPECT_EQ(gif->frames[after_in - 1].picture.bytes, course.fade_out_[0]);
    const size_t after_out = Course::expect_fade(*gif, after_in - 1, course.fade_out_, true);
    EXPECT_EQ(after_out, gif->frames.size()) << "nothing after the fade-out";
    EXPECT_EQ(files_in(course.folder().path()),
              (std::vector<fs::path>{"course.gif", "present.pal", "present.raw", "shot.png"}));
}

// On the virtual clock the course takes no real waiting, every frame is on time, and the
// recording is the one made in real time. A real run whose program was late for a retrace
// (a loaded machine: a third of the runs when all cores are busy) shows that, so up to 8
// real runs are tried.
TEST(Recording, OnTheVirtualClockIsTheOneMadeInRealTime) {
    Course course;
    std::vector<std::string> settings = course.settings();
    settings.push_back("PINCEL_CLOCK=virtual");
    const auto started = std::chrono::steady_clock::now();
    const auto run =
        testing_support::run_plain(launch_in(course.folder().path(), crudo, settings), showing);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(run.ending) << "still running";
    EXPECT_EQ(describe(*run.ending), "exit status 0") << run.err;
    const auto gif = read_gif(course.recording());
    ASSERT_TRUE(gif) << "not a whole GIF";
    int length_cs = 0;
    for (const auto &f : gif->frames) length_cs += f.delay_cs;
    EXPECT_GT(length_cs, 170) << "two fades of 64 frames";
    EXPECT_LT(took, Milliseconds{1000}) << "no real waiting";
    const size_t after_in = Course::expect_fade(*gif, 1, course.fade_in_, false, true);
    ASSERT_GT(after_in, 1u);
    Course::expect_fade(*gif, after_in - 1, course.fade_out_, true, true);

    if (PINCEL_SANITIZED) GTEST_SKIP() << "under the sanitizers a real run keeps no retrace";
    const std::vector<uint8_t> virtual_bytes = read_file(course.recording());
    bool same = false;
    for (int attempt = 0; attempt < 8 && !same; ++attempt) {
        fs::remove(course.recording());
        const auto real = testing_support::run_plain(
            launch_in(course.folder().path(), crudo, course.settings()), showing);
        ASSERT_TRUE(real.ending);
        same = read_file(course.recording()) == virtual_bytes;
    }
    EXPECT_TRUE(same) << "no real run made the same recording";
}

// Ended from outside: by Ctrl-C in the fade-in and by SIGTERM at the key wait after it.
TEST(Recording, IsWholeWhenCtrlCEndsTheFadeIn) {
    Course course;
    PtyProcess program(launch_in(course.folder().path(), crudo, course.settings()));
    ASSERT_TRUE(program.wait_for_key_mode(quick)) << "no prompt";
    program.type("x");
    program.pause(Milliseconds{400});
    ASSERT_FALSE(fs::exists(course.screenshot())) << "the fade-in was over already";
    program.type("\x03");
    const auto ending = program.wait_for_end(quick);
    ASSERT_TRUE(ending) << "still running";
    EXPECT_EQ(describe(*ending), describe({true, 0, SIGINT}));
    const auto gif = read_gif(course.recording());
    ASSERT_TRUE(gif) << "not a whole GIF";
    ASSERT_GT(gif->frames.size(), 10u);
    course.expect_opening(*gif);
    expect_delays_allowed(*gif);
    for (size_t i = 1; i < gif->frames.size(); ++i)
        EXPECT_TRUE(Course::step(course.fade_in_, gif->frames[i].picture.bytes)) << "frame " << i;
    EXPECT_EQ(files_in(course.folder().path()),
              (std::vector<fs::path>{"course.gif", "present.pal", "present.raw"}));
}

TEST(Recording, IsWholeWhenSigtermEndsTheKeyWait) {
    Course course;
    PtyProcess program(launch_in(course.folder().path(), crudo, course.settings()));
    ASSERT_TRUE(program.wait_for_key_mode(quick)) << "no prompt";
    program.type("x");
    ASSERT_TRUE(program.wait_until([&] { return fs::exists(course.screenshot()); }, showing));
    ASSERT_TRUE(program.wait_for_key_mode(quick));
    program.pause(Milliseconds{300});
    program.signal_group(SIGTERM);
    const auto ending = program.wait_for_end(quick);
    ASSERT_TRUE(ending) << "still running";
    EXPECT_EQ(describe(*ending), describe({true, 0, SIGTERM}));
    const auto gif = read_gif(course.recording());
    ASSERT_TRUE(gif) << "not a whole GIF";
    expect_delays_allowed(*gif);
    const size_t after_in = Course::expect_fade(*gif, 1, course.fade_in_, false);
    EXPECT_EQ(after_in, gif->frames.size()) << "the picture is the last frame";
    EXPECT_EQ(gif->frames.back().picture.bytes, read_png(course.screenshot())->bytes);
    EXPECT_GE(gif->frames.back().delay_cs, 25) << "it lasts until the signal";
}

// Where the recording cannot be written the program runs its course all the same.
struct BadPlace {
    std::string name;
    unsigned long mount_flags;  // of a small tmpfs over the folder; none for a missing one
    bool mounted;
    std::string reason;
};

void PrintTo(const BadPlace &c, std::ostream *os) {
    *os << c.name;
}

class UnwritableRecording : public testing::TestWithParam<BadPlace> {
  protected:
    void TearDown() override {
        if (mounted_) ::umount2(place_.path().c_str(), MNT_DETACH);
    }
    TempFolder place_;
    bool mounted_ = false;
};

TEST_P(UnwritableRecording, SaysSoAndLeavesTheCourseAndNoFile) {
    const BadPlace &c = GetParam();
    fs::path path = place_.path() / "missing" / "course.gif";
    if (c.mounted) {
        // Room for the head and a frame or two, not for two fades.
        if (::mount("tmpfs", place_.path().c_str(), "tmpfs", c.mount_flags, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
        mounted_ = true;
        path = place_.path() / "course.gif";
    }
    Course course;
    const auto launch = launch_in(
        course.folder().path(), crudo,
        {"PINCEL_RECORD=" + path.string(), "PINCEL_SCREENSHOT=" + course.screenshot().string()});
    const auto run = testing_support::run_plain(launch, showing);
    ASSERT_TRUE(run.ending) << "still running";
    EXPECT_EQ(describe(*run.ending), "exit status 0");
    EXPECT_EQ(run.err,
              "pincel: cannot write the recording " + path.string() + ": " + c.reason + "\n");
    EXPECT_EQ(run.out,
              testing_support::run_plain(launch_in(course.folder().path(), crudo), showing).out)
        << "the program's own output is the same";
    EXPECT_TRUE(fs::exists(course.screenshot())) << "the course went on to the key wait";
    EXPECT_EQ(files_in(place_.path()), std::vector<fs::path>{}) << "no partial file";
}

INSTANTIATE_TEST_SUITE_P(
    Places, UnwritableRecording,
    testing::Values(BadPlace{"MissingFolder", 0, false, "No such file or directory"},
                    BadPlace{"ReadOnly", MS_RDONLY, true, "Read-only file system"},
                    BadPlace{"FullDisk", 0, true, "No space left on device"}),
    [](const auto &info) { return info.param.name; });

}  // namespace

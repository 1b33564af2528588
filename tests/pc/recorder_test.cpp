// The library's fades on the adapter and a manual clock, recorded as the live machine
// records them, read back with giflib: every frame of the recording one the front end was
// given, starting within 10 ms of the time it was given, the text-mode stretch left out.
#include "recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "input_script.h"
#include "machine.h"
#include "pc.h"
#include "pincel.h"
#include "support/gif_file.h"
#include "support/scratch.h"

namespace {

using pc::Nanoseconds;
using testing_support::TempFolder;

constexpr int64_t period_ns = pc::Vga::frame_period_ns.count();

// The adapter shows a picture from the start of a frame: one given at a retrace from the
// next frame's start, one given at a key wait from the start of that frame.
int64_t on_screen_ns(int64_t at_ns) {
    return (at_ns + period_ns / 2) / period_ns * period_ns;
}

// A new mode shows from the next frame on.
int64_t mode_shown_ns(int64_t at_ns) {
    return (at_ns / period_ns + 1) * period_ns;
}

// What the front end was given and when.
struct Given {
    int64_t at_ns;
    std::vector<uint8_t> rgb;
};

std::vector<uint8_t> shown(const pc::Frame &f) {
    std::vector<uint8_t> rgb(64000 * 3);
    for (int i = 0; i < 64000; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = pc::expand6(f.dac[f.pixels[i] * 3 + c] & 63);
    return rgb;
}

class LogDisplay final : public pc::Display {
  public:
    LogDisplay(pc::Clock &clock, std::vector<Given> &log) : clock_(clock), log_(log) {}
    void set_mode(uint8_t) override {}
    void show(const pc::Frame &frame) override {
        log_.push_back({clock_.now().count(), shown(frame)});
    }

  private:
    pc::Clock &clock_;
    std::vector<Given> &log_;
};

class RecordedCourse : public testing::Test {
  protected:
    RecordedCourse() {
        display_ =
            pc::recorded(std::make_unique<LogDisplay>(clock_, log_), vga_, clock_, path_.string());
        wait_ = std::make_unique<pc::KeyWait>(clock_, vga_, *display_, no_input_, input_,
                                              clock_.now(), true);
        watched_ = std::make_unique<pc::WatchedVga>(vga_, *display_, *wait_);
        routed_ = std::make_unique<pc::ScopedBus>(*watched_);
        for (int i = 0; i < 768; ++i) palette_[i] = static_cast<int8_t>((i * 5 + i / 7) % 64);
    }

    void set_mode(uint8_t mode) {
        SetMode(mode);
        if (mode != 0x13) return;
        mode_set_ns_.push_back(clock_.now().count());
        log_.push_back({clock_.now().count(), shown(vga_.frame())});
    }
    void draw() {
        for (int i = 0; i < 64000; ++i) pc_vga_memory[i] = static_cast<uint8_t>(i * 7 / 320);
    }
    // A key wait as the machine makes it: the front end given the screen at every frame.
    void wait_key(int frames) {
        for (int n = 0; n < frames; ++n) {
            clock_.sleep_until(pc::Vga::next_frame(clock_.now()));
            display_->show(vga_.frame());
        }
    }
    std::optional<testing_support::Gif> finish() {
        routed_.reset();
        watched_.reset();
        wait_.reset();
        display_.reset();
        return testing_support::read_gif(path_);
    }

    TempFolder folder_;
    const std::filesystem::path path_ = folder_.path() / "rec.gif";
    pc::ManualClock clock_{Nanoseconds{3'000'000'000}};
    pc::Vga vga_{pc_vga_memory, clock_};
    pc::Input input_;
    pc::ScriptInput no_input_{clock_, Nanoseconds{0}, {}};
    std::vector<Given> log_;
    std::vector<int64_t> mode_set_ns_;
    std::unique_ptr<pc::Display> display_;
    std::unique_ptr<pc::KeyWait> wait_;
    std::unique_ptr<pc::WatchedVga> watched_;
    std::unique_ptr<pc::ScopedBus> routed_;
    t_paleta palette_;
};

TEST_F(RecordedCourse, EveryFrameStartsWithinTenMillisecondsOfItsTime) {
    set_mode(0x13);
    DelPal(0);
    draw();
    FadeIn(palette_);
    wait_key(70);
    FadeOut();
    set_mode(0x03);
    const auto gif = finish();
    ASSERT_TRUE(gif) << "not a whole GIF";
    ASSERT_GT(gif->frames.size(), 60u);
    // Each frame is a picture the front end was given, at the first time it was given
    // after the frame before.
    int64_t start_cs = 0;
    size_t given = 0;
    for (size_t i = 0; i < gif->frames.size(); ++i) {
        while (given < log_.size() && log_[given].rgb != gif->frames[i].picture.bytes) ++given;
        ASSERT_LT(given, log_.size()) << "frame " << i << " was never on the screen then";
        const int64_t true_ns =
            std::max(on_screen_ns(log_[given].at_ns), mode_shown_ns(mode_set_ns_[0])) -
            mode_shown_ns(mode_set_ns_[0]);
        EXPECT_LE(std::llabs(start_cs * 10'000'000 - true_ns), 10'000'000)
            << "frame " << i << " at " << start_cs << " cs, shown at " << true_ns << " ns";
        EXPECT_GE(gif->frames[i].delay_cs, 2);
        start_cs += gif->frames[i].delay_cs;
    }
    const int64_t length_ns = on_screen_ns(clock_.now().count()) - mode_shown_ns(mode_set_ns_[0]);
    // The whole course, the last frame lasting at least its 2 hundredths.
    EXPECT_GE(start_cs * 10'000'000, length_ns - 10'000'000);
    EXPECT_LE(start_cs * 10'000'000, length_ns + 20'000'000);
    EXPECT_EQ(gif->frames.back().picture.bytes, std::vector<uint8_t>(64000 * 3, 0));
}

TEST_F(RecordedCourse, TheTextModeBetweenIsLeftOut) {
    // Each stretch shows its mode set's black for a few frames, then the picture.
    const auto stretch = [this] {
        set_mode(0x13);
        wait_key(3);
        draw();
        SetPal(palette_);
        wait_key(50);
    };
    stretch();
    set_mode(0x03);
    const int64_t text_ns = clock_.now().count();
    clock_.advance(Nanoseconds{4'000'000'000});
    stretch();
    const int64_t second_ns = on_screen_ns(clock_.now().count()) - mode_shown_ns(mode_set_ns_[1]);
    const int64_t first_ns = on_screen_ns(text_ns) - mode_shown_ns(mode_set_ns_[0]);
    const auto gif = finish();
    ASSERT_TRUE(gif);
    // The picture, the black of the second mode set, the picture again.
    ASSERT_EQ(gif->frames.size(), 4u);
    int64_t total_cs = 0;
    for (const auto &f : gif->frames) total_cs += f.delay_cs;
    EXPECT_LE(std::llabs(total_cs * 10'000'000 - first_ns - second_ns), 10'000'000);
    EXPECT_LE(
        std::llabs((gif->frames[0].delay_cs + gif->frames[1].delay_cs) * 10'000'000 - first_ns),
        10'000'000)
        << "the second stretch starts where the first ended";
}

// The pointer a front end draws over the picture is in the recording too, clipped at the
// screen's edges: in the palette's darkest entry for the outline and its lightest inside.
TEST_F(RecordedCourse, ThePointerIsDrawnInWithThePalettesDarkestAndLightest) {
    for (int i = 0; i < 768; ++i) palette_[i] = static_cast<int8_t>(20 + i % 20);
    const int darkest = 77, lightest = 200;
    const int8_t dark[3] = {0, 0, 1}, light[3] = {63, 63, 62};
    std::memcpy(&palette_[darkest * 3], dark, 3);
    std::memcpy(&palette_[lightest * 3], light, 3);
    set_mode(0x13);
    draw();
    SetPal(palette_);
    pc::Frame frame = vga_.frame();
    const std::vector<uint8_t> picture = shown(frame);
    frame.pointer = {true, 310, 190};
    for (int n = 0; n < 20; ++n) {
        clock_.sleep_until(pc::Vga::next_frame(clock_.now()));
        display_->show(frame);
    }
    wait_key(20);
    const auto gif = finish();
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frames.size(), 2u);
    const auto rgb = [](const std::vector<uint8_t> &bytes, int x, int y) {
        const size_t at = (static_cast<size_t>(y) * 320 + x) * 3;
        return std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + 3);
    };
    const auto expanded = [](const int8_t *c) {
        return std::vector<uint8_t>{pc::expand6(c[0]), pc::expand6(c[1]), pc::expand6(c[2])};
    };
    const std::vector<uint8_t> &with = gif->frames[0].picture.bytes;
    const struct {
        int x, y;
        const char *is;  // outline, inside or the picture
    } cells[] = {{310, 190, "outline"}, {311, 191, "outline"}, {311, 192, "inside"},
                 {318, 199, "inside"},  {312, 190, "picture"}, {309, 195, "picture"}};
    for (const auto &c : cells) {
        const std::string is = c.is;
        const std::vector<uint8_t> want = is == "outline"  ? expanded(dark)
                                          : is == "inside" ? expanded(light)
                                                           : rgb(picture, c.x, c.y);
        EXPECT_EQ(rgb(with, c.x, c.y), want) << c.x << "," << c.y << " " << is;
    }
    EXPECT_EQ(gif->frames[1].picture.bytes, picture) << "the pointer hidden again";
}

}  // namespace

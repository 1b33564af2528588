// The choice of frames and their starts on a manual clock: frames tagged by their first DAC
// byte, offered at adapter frames as the live machine offers them.
#include "recording_timeline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "vga.h"

namespace {

using pc::Nanoseconds;
using pc::RecordingTimeline;

constexpr int64_t period_ns = pc::Vga::frame_period_ns.count();
constexpr int64_t max_offset_ns = RecordingTimeline::max_offset_ns.count();

struct Kept {
    int tag;
    int64_t start_cs;
};

class Sink final : public pc::RecordingSink {
  public:
    void frame(const pc::Frame &frame, int64_t start_cs) override {
        kept.push_back({frame.dac[0], start_cs});
    }
    std::vector<Kept> kept;
};

class Timeline : public testing::Test {
  protected:
    // The screen with tag `tag` at adapter frame `n` of the clock, as a retrace or a key
    // wait hands it over (a little after the frame's start).
    void show_at(int64_t n, int tag) {
        clock_.sleep_until(Nanoseconds{(base + n) * period_ns + 300'000});
        frame_->dac[0] = static_cast<uint8_t>(tag);
        timeline_.show(*frame_);
    }
    // Just before frame `n`, the first one the new mode shows in.
    void mode_at(int64_t n, uint8_t mode) {
        clock_.sleep_until(Nanoseconds{(base + n) * period_ns - 1'000'000});
        timeline_.set_mode(mode);
    }

    // The clock has run a while before the program switches to graphics.
    static constexpr int64_t base = 5000;
    pc::ManualClock clock_;
    Sink sink_;
    RecordingTimeline timeline_{clock_, sink_};
    std::unique_ptr<pc::Frame> frame_ = std::make_unique<pc::Frame>();
};

// The rule for any course of changes: starts at least 2 hundredths apart, each kept frame
// within 10 ms of the time it came to the screen, in the order they came, the last
// always kept.
void expect_within_rule(const std::vector<Kept> &kept, const std::vector<int64_t> &change_ns,
                        int last_tag) {
    ASSERT_FALSE(kept.empty());
    for (size_t i = 0; i < kept.size(); ++i) {
        const int tag = kept[i].tag;
        ASSERT_LT(tag, static_cast<int>(change_ns.size()));
        EXPECT_LE(std::llabs(kept[i].start_cs * 10'000'000 - change_ns[tag]), max_offset_ns)
            << "frame " << tag << " at " << kept[i].start_cs << " cs";
        if (i > 0) {
            EXPECT_GT(tag, kept[i - 1].tag) << "in order";
            EXPECT_GE(kept[i].start_cs - kept[i - 1].start_cs, RecordingTimeline::min_delay_cs);
        }
    }
    EXPECT_EQ(kept.back().tag, last_tag);
}

TEST_F(Timeline, ASeventyHertzFadeKeepsFiveFramesOfSevenEvenly) {
    mode_at(100, pc::mode_graphics);
    std::vector<int64_t> change_ns;
    for (int k = 0; k < 64; ++k) {
        show_at(100 + k, k);
        change_ns.push_back(k * period_ns);
    }
    for (int k = 64; k < 80; ++k) show_at(100 + k, 63);
    const int64_t end_cs = timeline_.finish();
    const auto &kept = sink_.kept;
    expect_within_rule(kept, change_ns, 63);
    EXPECT_EQ(kept.front().tag, 0);
    EXPECT_EQ(kept.front().start_cs, 0);
    // 64 frames of 14.27 ms take 91 hundredths: 46 places of 2.
    EXPECT_GE(kept.size(), 45u);
    EXPECT_LE(kept.size(), 47u);
    for (size_t i = 1; i < kept.size(); ++i) {
        EXPECT_LE(kept[i].tag - kept[i - 1].tag, 2) << "never two frames left out in a row";
    }
    EXPECT_EQ(end_cs, (79 * period_ns + 5'000'000) / 10'000'000) << "the time of the last frame";
}

TEST_F(Timeline, AnUnchangedScreenIsOneFrame) {
    mode_at(0, pc::mode_graphics);
    for (int n = 0; n < 200; ++n) show_at(n, n < 150 ? 1 : 2);
    timeline_.finish();
    ASSERT_EQ(sink_.kept.size(), 2u);
    EXPECT_EQ(sink_.kept[0].start_cs, 0);
    EXPECT_EQ(sink_.kept[1].tag, 2);
    EXPECT_EQ(sink_.kept[1].start_cs, (150 * period_ns + 5'000'000) / 10'000'000);
}

TEST_F(Timeline, ALaterFrameOfTheSameAdapterFrameTakesItsPlace) {
    mode_at(0, pc::mode_graphics);
    show_at(0, 1);
    show_at(10, 2);
    show_at(10, 3);
    timeline_.finish();
    ASSERT_EQ(sink_.kept.size(), 2u);
    EXPECT_EQ(sink_.kept[1].tag, 3);
}

TEST_F(Timeline, TextModeIsLeftOut) {
    mode_at(0, pc::mode_graphics);
    show_at(0, 1);
    show_at(70, 2);
    mode_at(140, pc::mode_text);
    show_at(150, 9);  // a retrace waited for in text mode shows nothing
    mode_at(1000, pc::mode_graphics);
    show_at(1000, 3);
    show_at(1070, 4);
    mode_at(1100, pc::mode_text);
    const int64_t end_cs = timeline_.finish();
    ASSERT_EQ(sink_.kept.size(), 4u);
    const auto cs = [](int64_t frames) { return (frames * period_ns + 5'000'000) / 10'000'000; };
    EXPECT_EQ(sink_.kept[1].start_cs, cs(70));
    EXPECT_EQ(sink_.kept[2].tag, 3);
    EXPECT_EQ(sink_.kept[2].start_cs, cs(140));
    EXPECT_EQ(sink_.kept[3].start_cs, cs(210));
    EXPECT_EQ(end_cs, cs(240));
}

TEST_F(Timeline, LastFrameLastsAtLeastTwoHundredths) {
    mode_at(0, pc::mode_graphics);
    show_at(0, 1);
    show_at(1, 2);
    EXPECT_GE(timeline_.finish() - sink_.kept.back().start_cs, RecordingTimeline::min_delay_cs);
}

// Changes at any spacing, from every adapter frame to seconds apart.
TEST_F(Timeline, AnyCourseKeepsToTheRule) {
    mode_at(0, pc::mode_graphics);
    std::srand(13);
    std::vector<int64_t> change_ns;
    int64_t n = 0;
    for (int tag = 0; tag < 250; ++tag) {
        show_at(n, tag);
        change_ns.push_back(n * period_ns);
        const int gap = std::rand() % 8;
        n += gap == 7 ? 100 : gap;  // now and then a still picture
        if (gap == 0) ++n;
    }
    timeline_.finish();
    expect_within_rule(sink_.kept, change_ns, 249);
}

}  // namespace

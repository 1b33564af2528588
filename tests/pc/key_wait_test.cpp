// The key wait and the input the program looks at, on a manual clock with scripted input:
// pc_kbhit and pc_getch together, key state over time, port 0x60, the BIOS ticks against
// the retraces, poll loops that jump to the next change, and the frames a wait shows.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "clock.h"
#include "display.h"
#include "input_script.h"
#include "key_wait.h"
#include "machine.h"
#include "pc.h"
#include "vga.h"

namespace {

using std::chrono::milliseconds;

// A front end whose own keyboard, while it has one, gives 'w' at every pump.
struct FrontEnd final : pc::Display {
    void set_mode(uint8_t) override {}
    void show(const pc::Frame &frame) override { shown.push_back(frame.pointer); }
    void pump(pc::Input &input) override {
        if (keyboard) input.keyboard.push('w');
    }
    bool has_keyboard() const override { return keyboard; }
    std::vector<pc::Pointer> shown;
    bool keyboard = false;
};

std::vector<pc::ScriptEvent> events(std::string_view script) {
    return std::get<std::vector<pc::ScriptEvent>>(pc::parse_script(script));
}

struct Machine {
    explicit Machine(std::string_view script, pc::Nanoseconds start = pc::Nanoseconds{0},
                     bool graphics = true)
        : clock(start), input_source(clock, start, events(script)) {
        if (graphics) vga.int10(0, 0x13);
        input.mouse.set_present(true);
    }
    void at(milliseconds t) { clock.sleep_until(start + t); }
    pc::Nanoseconds since_start() { return clock.now() - start; }

    std::vector<unsigned char> memory = std::vector<unsigned char>(64000);
    pc::ManualClock clock;
    pc::Nanoseconds start = clock.now();
    pc::Vga vga{memory.data(), clock};
    FrontEnd display;
    pc::Input input;
    pc::ScriptInput input_source;
    pc::KeyWait wait{clock, vga, display, input_source, input, start, false};
};

TEST(KeyWait, KbhitSaysWhatGetchWouldDo) {
    Machine m("10 down 0x1E\n20 up 0x1E\n30 down 0x2A\n31 down 0x1E\n40 up 0x1E\n41 up 0x2A\n");
    EXPECT_FALSE(m.wait.kbhit());
    m.at(milliseconds(10));
    EXPECT_TRUE(m.wait.kbhit());
    EXPECT_TRUE(m.wait.kbhit()) << "looking takes nothing";
    EXPECT_EQ(m.wait.getch(), 'a');
    EXPECT_FALSE(m.wait.kbhit());
    EXPECT_EQ(m.wait.getch(), 'A') << "Shift held";
    EXPECT_EQ(m.since_start(), milliseconds(31)) << "the wait ends at the press";
    // After the script's last event no key can come: Esc at once, ever after.
    EXPECT_EQ(m.wait.getch(), pc::end_of_input_key);
    EXPECT_EQ(m.since_start(), milliseconds(41));
    EXPECT_TRUE(m.wait.kbhit());
    EXPECT_EQ(m.wait.getch(), pc::end_of_input_key);
    EXPECT_EQ(m.since_start(), milliseconds(41));
}

TEST(KeyWait, KeysAreDownFromPressToReleaseAndPort60HasTheLastEvent) {
    Machine m("100 down 0x48\n300 down 0x4B\n300 up 0x48\n500 up 0x4B\n");
    struct Look {
        int ms;
        bool up, left;
        uint8_t port;
    };
    const Look looks[] = {{0, false, false, 0x00},   {99, false, false, 0x00},
                          {100, true, false, 0x48},  {299, true, false, 0x48},
                          {300, false, true, 0xC8},  {499, false, true, 0xC8},
                          {500, false, false, 0xCB}, {9000, false, false, 0xCB}};
    for (const Look &l : looks) {
        m.at(milliseconds(l.ms));
        EXPECT_EQ(m.wait.keydown(pc::key::up), l.up) << l.ms;
        EXPECT_EQ(m.wait.keydown(pc::key::left), l.left) << l.ms;
        EXPECT_EQ(m.wait.last_key_event(), l.port) << l.ms;
    }
    EXPECT_FALSE(m.wait.keydown(0xC8));
}

TEST(KeyWait, TicksCountTheBiosTimer) {
    EXPECT_EQ(pc::ticks_at(pc::Nanoseconds{0}), 0u);
    EXPECT_EQ(pc::ticks_at(std::chrono::seconds(1)), 18u);
    EXPECT_EQ(pc::ticks_at(std::chrono::seconds(3600)), 65543u);
    EXPECT_EQ(pc::ticks_at(std::chrono::hours(24)), 1573042u) << "a BIOS day";
    for (uint64_t n : {1ull, 2ull, 17ull, 18ull, 1000ull, 1573040ull}) {
        EXPECT_EQ(pc::ticks_at(pc::tick_start(n)), n);
        EXPECT_EQ(pc::ticks_at(pc::tick_start(n) - pc::Nanoseconds{1}), n - 1);
    }
}

// 70 retraces take 70 frames: about 18.2 ticks, 17 to 19 wherever the frames fall.
TEST(KeyWait, SeventyRetracesAreAboutEighteenTicks) {
    for (int phase_us : {0, 1000, 7000, 13100, 27000, 54000, 54900}) {
        Machine m("", pc::Nanoseconds{123'456'789} + std::chrono::microseconds(phase_us));
        pc::WatchedVga bus{m.vga, m.display, m.wait};
        uint32_t before = m.wait.ticks();
        while (m.vga.retraces_reported() < 70) bus.in(pc::Vga::input_status);
        uint32_t after = m.wait.ticks();
        EXPECT_GE(after - before, 17u) << phase_us;
        EXPECT_LE(after - before, 19u) << phase_us;
        EXPECT_EQ(m.display.shown.size(), 70u);
    }
}

// A loop that does nothing but poll sleeps to the next change: on a manual clock a few
// calls a frame reach it, however far away it is.
TEST(KeyWait, PollLoopsJumpToTheNextChange) {
    Machine m("5000 down 0x39\n");
    int calls = 0;
    while (!m.wait.kbhit()) ++calls;
    EXPECT_EQ(m.since_start(), milliseconds(5000));
    EXPECT_LT(calls, 5000 / 14 * 2 + 2);
    EXPECT_GT(m.display.shown.size(), 340u) << "the front end had every frame meanwhile";
    EXPECT_EQ(m.wait.getch(), ' ');

    calls = 0;
    uint32_t from = m.wait.ticks();
    while (m.wait.ticks() < from + 18) ++calls;
    EXPECT_EQ(m.since_start(), pc::tick_start(from + 18));
    EXPECT_LT(calls, 40);
}

TEST(KeyWait, TheKeyWaitShowsEveryFrameWithThePointer) {
    Machine m("100 mouse 20 30 1\n200 down 0x1C\n");
    pc_regs show{1, 0, 0, 0};
    m.input.mouse.int33(show);
    EXPECT_EQ(m.wait.getch(), '\r');
    // One at the start of the wait, then one at each frame's start up to 200 ms.
    ASSERT_EQ(m.display.shown.size(), 1u + 200'000'000 / 14'268'123);
    EXPECT_EQ(m.display.shown.front(), (pc::Pointer{true, 160, 100}));
    EXPECT_EQ(m.display.shown.back(), (pc::Pointer{true, 20, 30}));
}

TEST(KeyWait, AScriptReplacesTheFrontEndsKeysAndEndsTheirWait) {
    Machine m("10 down 0x10\n");
    m.display.keyboard = true;
    EXPECT_EQ(m.wait.getch(), 'q');
    EXPECT_EQ(m.wait.getch(), pc::end_of_input_key) << "the window's keys do not count";
}

TEST(KeyWait, WithoutAScriptTheFrontEndsKeysCountAfterTheEndOfInput) {
    Machine m("");
    pc::KeyWait live{m.clock, m.vga, m.display, m.input_source, m.input, m.start, true};
    m.display.keyboard = true;
    EXPECT_EQ(live.getch(), 'w');
    m.display.keyboard = false;
    EXPECT_TRUE(live.kbhit());
    while (!m.input.keyboard.empty()) m.input.keyboard.pop();
    m.input.keyboard.close();
    EXPECT_EQ(live.getch(), pc::end_of_input_key) << "the window went away";
}

TEST(KeyWait, InTextModeNoFramesAreShown) {
    Machine m("1000 down 0x1E\n", pc::Nanoseconds{0}, false);
    EXPECT_EQ(m.wait.getch(), 'a');
    EXPECT_TRUE(m.display.shown.empty());
    EXPECT_EQ(m.since_start(), milliseconds(1000));
}

}  // namespace

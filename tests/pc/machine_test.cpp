// The adapter wired to a front end, on a manual clock: which frames the front end is given
// and which mode sets it is told of, as the library drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "bios_text.h"
#include "clock.h"
#include "display.h"
#include "input_script.h"
#include "machine.h"
#include "pc.h"
#include "pincel.h"
#include "vga.h"

namespace {

struct RecordingDisplay final : pc::Display {
    void set_mode(uint8_t mode) override { modes.push_back(mode); }
    void show(const pc::Frame &frame) override { frames.push_back(frame); }
    void pump(pc::Input &input) override {
        ++pumps;
        input.keyboard.push('k');
    }
    std::vector<uint8_t> modes;
    std::vector<pc::Frame> frames;
    int pumps = 0;
};

struct Wired {
    std::vector<unsigned char> memory = std::vector<unsigned char>(64000);
    pc::ManualClock clock;
    pc::Vga vga{memory.data(), clock};
    RecordingDisplay display;
    pc::Input input;
    pc::ScriptInput script{clock, pc::Nanoseconds{0}, {}};
    pc::KeyWait wait{clock, vga, display, script, input, pc::Nanoseconds{0}, true};
    int text_clears = 0;
    std::string console;
    pc::WatchedVga watched{
        vga,
        display,
        wait,
        {[this] { ++text_clears; }, [this](std::string_view text) { console += text; }}};
    pc::ScopedBus routed{watched};
};

TEST(WatchedVga, EachFadeStepIsShownAtItsRetrace) {
    Wired w;
    t_paleta pal;
    for (int i = 0; i < 768; ++i) pal[i] = static_cast<int8_t>(i % 64);
    DelPal(0);
    FadeIn(pal);
    ASSERT_EQ(w.display.frames.size(), 64u);
    // Step k waits with the colours k steps up from black, none above its target.
    int wrong = 0;
    for (int k = 0; k < 64; ++k) {
        for (int i = 0; i < 768; ++i) wrong += w.display.frames[k].dac[i] != std::min(k, i % 64);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(w.display.pumps, 64);
    EXPECT_EQ(w.input.keyboard.empty(), false)
        << "keys from the front end are kept for the next wait";
}

// However the reads fall, each retrace goes to the front end once, and one read a frame or
// more often sees every retrace.
TEST(WatchedVga, EveryRetraceIsShownOnceWhateverTheReads) {
    Wired w;
    const pc::Nanoseconds steps[] = {std::chrono::microseconds(37), std::chrono::microseconds(420),
                                     std::chrono::milliseconds(3), std::chrono::microseconds(100)};
    int i = 0;
    while (w.clock.now() < 100 * pc::Vga::frame_period_ns) {
        pc_inb(pc::Vga::input_status);
        w.clock.advance(steps[i++ % 4]);
    }
    EXPECT_EQ(w.display.frames.size(), w.vga.retraces_reported());
    EXPECT_EQ(w.display.frames.size(), 100u);
}

TEST(WatchedVga, TellsTheFrontEndOfGraphicsAndTextModesOnly) {
    Wired w;
    for (uint8_t mode : {0x13, 0x12, 0x93, 0x00, 0x03, 0x83, 0x7F}) SetMode(mode);
    EXPECT_EQ(w.display.modes, (std::vector<uint8_t>{0x13, 0x13, 0x03, 0x03}));
}

// As the BIOS clears the memory of the mode it sets, unless bit 7 asks it to keep it.
TEST(WatchedVga, ClearsTheTextScreenOnEachSetOfTextMode) {
    Wired w;
    for (uint8_t mode : {0x13, 0x03, 0x83, 0x12, 0x03}) SetMode(mode);
    EXPECT_EQ(w.text_clears, 2);
}

// The teletype in text mode is the console's: each character as it stands, controls and
// code page 437 alike; in mode 0x13 it draws on the screen and the console has nothing.
TEST(WatchedVga, TheTeletypeInTextModeWritesToTheConsole) {
    Wired w;
    const auto teletype = [](const std::string &text) {
        for (char c : text) {
            pc_regs r{static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c)), 0x000F, 0, 0};
            pc_int10_regs(&r);
        }
    };
    SetMode(0x03);
    teletype("ni\xA4o\r\n\a\b");
    SetMode(0x13);
    teletype("drawn");
    EXPECT_NE(std::count(w.memory.begin(), w.memory.end(), 15), 0);
    SetMode(0x83);
    teletype("!");
    EXPECT_EQ(w.console, "ni\xA4o\r\n\a\b!");
}

TEST(WatchedVga, ShowsTheFrameAsTheProgramLeftIt) {
    Wired w;
    SetMode(0x13);
    PutPixel(5, 6, 200, w.memory.data());
    SetColor(200, 10, 20, 30);
    WaitRetrace();
    ASSERT_EQ(w.display.frames.size(), 1u);
    EXPECT_EQ(w.display.frames[0].pixels[6 * 320 + 5], 200);
    EXPECT_EQ(w.display.frames[0].dac[600], 10);
    EXPECT_EQ(w.display.frames[0].dac[602], 30);
}

// The program's calls on the machine's wiring reach the BIOS text services: they draw what
// the unit draws, and a mode set by either call puts the cursor home and is told to the front
// end.
TEST(WatchedVga, TakesTheBiosTextCallsWithRegisters) {
    Wired w;
    std::vector<unsigned char> memory(64000);
    pc::Vga vga{memory.data(), w.clock};
    pc::BiosText unit{vga};
    auto call = [&](pc_regs r) {
        pc_regs copy = r;
        unit.int10(copy);
        pc_int10_regs(&r);
        EXPECT_EQ(r.dx, copy.dx);
        return r;
    };
    call({0x0013, 0, 0, 0});
    call({0x0200, 0, 0, 0x0304});
    call({0x0E41, 0x000E, 0, 0});
    call({0x0942, 0x0021, 3, 0});
    EXPECT_EQ(w.memory, memory);
    EXPECT_NE(w.memory, std::vector<unsigned char>(64000));
    EXPECT_EQ(call({0x0300, 0, 0, 0}).dx, 0x0305);
    SetMode(0x13);
    pc_regs home{0x0013, 0, 0, 0};
    unit.int10(home);
    EXPECT_EQ(call({0x0300, 0, 0, 0}).dx, 0x0000);
    call({0x0003, 0, 0, 0});
    EXPECT_EQ(w.display.modes, (std::vector<uint8_t>{0x13, 0x13, 0x03}));
}

}  // namespace

// The adapter model on a manual clock: the DAC's state machine, the retrace timeline, the
// BIOS mode set, and the colour conversion every front end shares.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "clock.h"
#include "display.h"
#include "pc.h"
#include "pincel.h"
#include "vga.h"

namespace {

using pc::Nanoseconds;
using pc::Vga;

// Times within one frame, which begins at 0. The retrace runs from `start` up to but not including
// `end`, and `one` is the smallest step, used to stand just beside an edge.
constexpr Nanoseconds period = Vga::frame_period_ns;
constexpr Nanoseconds start = Vga::retrace_start_ns;
constexpr Nanoseconds end = Vga::retrace_start_ns + Vga::retrace_length_ns;
constexpr Nanoseconds one{1};

// The members are built in the order they are declared, and `vga` takes the memory's address and
// the clock, so it has to stay last. The 0x5A fill lets a test tell a cleared frame buffer from an
// untouched one.
struct Adapter {
    explicit Adapter(Nanoseconds at = Nanoseconds{0}) : clock(at) {}
    std::vector<unsigned char> memory = std::vector<unsigned char>(64000, 0x5A);
    pc::ManualClock clock;
    Vga vga{memory.data(), clock};

    // Setting the index first also puts the colour counter back to red. After the three bytes the
    // write index stands at the entry after `n`.
    void set_entry(uint8_t n, uint8_t r, uint8_t g, uint8_t b) {
        vga.out(Vga::dac_write_index, n);
        for (uint8_t v : {r, g, b}) vga.out(Vga::dac_data, v);
    }
    // Looks at the DAC's contents directly instead of through the data port, so the read index and
    // its counter stay where the test left them.
    std::array<uint8_t, 3> entry(int n) const {
        return {vga.dac()[n * 3], vga.dac()[n * 3 + 1], vga.dac()[n * 3 + 2]};
    }
    // This read has effects: it can use up a retrace waiting to be reported, or sleep the manual
    // clock forward to the next edge. Calling it once more or once less changes what later reads
    // see.
    bool status() { return vga.in(Vga::input_status)&Vga::status_vretrace; }
};

using Rgb = std::array<uint8_t, 3>;

TEST(Dac, DataWritesStepThroughRedGreenBlueAndOnToTheNextEntry) {
    Adapter a;
    a.vga.out(Vga::dac_write_index, 10);
    // Seven bytes fill entries 10 and 11 and the red of entry 12. That red shows at once, without
    // waiting for green and blue, and the write index stays at 12 until the entry is complete.
    for (uint8_t v = 1; v <= 7; ++v) a.vga.out(Vga::dac_data, v);
    EXPECT_EQ(a.entry(10), (Rgb{1, 2, 3}));
    EXPECT_EQ(a.entry(11), (Rgb{4, 5, 6}));
    EXPECT_EQ(a.entry(12), (Rgb{7, 0, 0}));
    EXPECT_EQ(a.vga.in(Vga::dac_write_index), 12);
}

TEST(Dac, SettingAnIndexStartsAgainAtRed) {
    Adapter a;
    a.vga.out(Vga::dac_write_index, 20);
    a.vga.out(Vga::dac_data, 9);
    // The counter now stands at blue. If setting the index did not reset it, the next 1 would go
    // to the blue of entry 20, and 2 and 3 into entry 21.
    a.vga.out(Vga::dac_data, 9);
    a.set_entry(20, 1, 2, 3);
    EXPECT_EQ(a.entry(20), (Rgb{1, 2, 3}));
    EXPECT_EQ(a.entry(21), (Rgb{0, 0, 0}));

    a.vga.out(Vga::dac_read_index, 20);
    EXPECT_EQ(a.vga.in(Vga::dac_data), 1);
    // One read has moved the counter to green, so setting the same index again must bring red
    // back.
    a.vga.out(Vga::dac_read_index, 20);
    EXPECT_EQ(a.vga.in(Vga::dac_data), 1);
    EXPECT_EQ(a.vga.in(Vga::dac_data), 2);
}

TEST(Dac, WrittenBytesKeepTheirLowSixBits) {
    // Values on both sides of the six-bit limit: 0x3F stays 63, 0x40 becomes 0 and 0xC5 becomes 5.
    // The eight bytes run through entries 0 and 1 into entry 2, and are read back in the same
    // order.
    const uint8_t written[] = {0x00, 0x01, 0x3F, 0x40, 0x7F, 0x80, 0xC5, 0xFF};
    Adapter a;
    a.vga.out(Vga::dac_write_index, 0);
    for (uint8_t v : written) a.vga.out(Vga::dac_data, v);
    a.vga.out(Vga::dac_read_index, 0);
    for (uint8_t v : written) EXPECT_EQ(a.vga.in(Vga::dac_data), v & 0x3F) << int(v);
}

TEST(Dac, ReadsStepThroughEntriesAndWrapAfterTheLast) {
    Adapter a;
    a.set_entry(255, 10, 11, 12);
    a.set_entry(0, 13, 14, 15);
    a.vga.out(Vga::dac_read_index, 255);
    // The first three reads finish entry 255, and the next three come from entry 0.
    for (uint8_t v = 10; v <= 15; ++v) EXPECT_EQ(a.vga.in(Vga::dac_data), v);
    EXPECT_EQ(a.vga.in(Vga::dac_write_index), 1) << "the write index wrapped too";
}

// Reading goes on its own index and counter: a write half-way through an entry carries on
// where it was.
TEST(Dac, ReadAndWriteIndicesAreIndependent) {
    Adapter a;
    a.set_entry(7, 30, 31, 32);
    a.vga.out(Vga::dac_write_index, 5);
    a.vga.out(Vga::dac_data, 40);
    a.vga.out(Vga::dac_read_index, 7);
    EXPECT_EQ(a.vga.in(Vga::dac_data), 30);
    // The write counter is at green here, though a red was read in between. With one shared
    // counter or index this 41 would miss entry 5's green.
    a.vga.out(Vga::dac_data, 41);
    EXPECT_EQ(a.vga.in(Vga::dac_data), 31);
    a.vga.out(Vga::dac_data, 42);
    EXPECT_EQ(a.vga.in(Vga::dac_data), 32);
    EXPECT_EQ(a.entry(5), (Rgb{40, 41, 42}));
    EXPECT_EQ(a.vga.in(Vga::dac_write_index), 6);
}

TEST(Dac, StatePortTellsWhichIndexWasSetLast) {
    Adapter a;
    a.vga.out(Vga::dac_read_index, 3);
    // This port takes the read index when written but gives the DAC's state when read: 3 after a
    // read index was set, 0 after a write index.
    EXPECT_EQ(a.vga.in(Vga::dac_read_index), 0x03);
    a.vga.out(Vga::dac_write_index, 3);
    EXPECT_EQ(a.vga.in(Vga::dac_read_index), 0x00);
}

TEST(Ports, OthersReadAllOnesAndIgnoreWrites) {
    Adapter a;
    a.set_entry(0, 1, 2, 3);
    // Both are copies, taken before the loop, so a write that strayed into the palette or the
    // frame buffer shows in the comparison afterwards.
    const auto dac = a.vga.dac();
    const auto memory = a.memory;
    for (uint16_t port : {0x0000, 0x03C6, 0x03CA, 0x03D4, 0x03D5, 0x03DB, 0x0060, 0xFFFF}) {
        a.vga.out(static_cast<uint16_t>(port), 0x12);
        EXPECT_EQ(a.vga.in(static_cast<uint16_t>(port)), 0xFF) << port;
    }
    EXPECT_EQ(a.vga.dac(), dac);
    EXPECT_EQ(a.memory, memory);
    EXPECT_EQ(a.vga.mode(), 0x03);
}

// A first read on a fresh adapter sees the timeline itself, with no latch and no sleep.
TEST(Status, SetExactlyDuringEachRetrace) {
    struct Case {
        Nanoseconds at;
        bool set;
    };
    std::vector<Case> cases;
    // Late frames are included so that an error adding up over many periods would show. Each frame
    // is tried on both sides of each edge: set at `start`, still set a nanosecond before `end`,
    // clear at `end`.
    for (int64_t frame : {0, 1, 2, 1000, 123456}) {
        Nanoseconds f = frame * period;
        cases.push_back({f, false});
        cases.push_back({f + start - one, false});
        cases.push_back({f + start, true});
        cases.push_back({f + end - one, true});
        cases.push_back({f + end, false});
        cases.push_back({f + period - one, false});
    }
    for (const Case &c : cases) {
        // A new adapter for each case, since an earlier read would let a missed retrace or a sleep
        // into the answer.
        Adapter a(c.at);
        EXPECT_EQ(a.status(), c.set) << c.at.count();
        EXPECT_EQ(a.clock.sleeps(), 0);
    }
}

TEST(Status, ARetraceBetweenTwoReadsShowsAsSetOnce) {
    Adapter a(start - one);
    EXPECT_FALSE(a.status());
    // From one nanosecond before the retrace to one nanosecond after it, so neither read falls
    // inside.
    a.clock.advance(Vga::retrace_length_ns + 2 * one);
    EXPECT_TRUE(a.status()) << "the retrace came and went between the reads";
    // The read above used up the missed retrace, so now the timeline itself answers: clear.
    a.clock.advance(Vga::tight_poll_ns);
    EXPECT_FALSE(a.status());
    EXPECT_EQ(a.vga.retraces_reported(), 1u);
}

TEST(Status, ManyRetracesBetweenTwoReadsShowAsOne) {
    Adapter a(end);
    EXPECT_FALSE(a.status());
    // Five whole periods lead from `end` to another `end`, where the timeline is clear. The set
    // bit can therefore only come from the retraces missed on the way, and the five count as one.
    a.clock.advance(5 * period);
    EXPECT_TRUE(a.status());
    a.clock.advance(Vga::tight_poll_ns);
    EXPECT_FALSE(a.status());
    EXPECT_EQ(a.vga.retraces_reported(), 1u);
}

TEST(Status, RetraceBeforeTheAdapterExistedIsNotReported) {
    // Frame 0's retrace is already over when this adapter is built, so it must not be reported as
    // missed.
    Adapter a(period - one);
    EXPECT_FALSE(a.status());
    EXPECT_EQ(a.vga.retraces_reported(), 0u);
}

// A loop that reads an unchanged status at once again sleeps to the next edge and sees it.
TEST(Status, TightPollingSleepsExactlyToEachEdge) {
    Adapter a(Nanoseconds{1000});
    EXPECT_FALSE(a.status());
    EXPECT_EQ(a.clock.sleeps(), 0);
    // The clock moves only by the adapter's own sleeps here, so each read comes at the instant of
    // the last one and has to sleep to an edge. Three of the five edges are starts, hence three
    // retraces reported.
    const Nanoseconds edges[] = {start, end, period + start, period + end, 2 * period + start};
    bool set = false;
    for (Nanoseconds edge : edges) {
        set = !set;
        EXPECT_EQ(a.status(), set);
        EXPECT_EQ(a.clock.now(), edge);
    }
    EXPECT_EQ(a.clock.sleeps(), 5);
    EXPECT_EQ(a.vga.retraces_reported(), 3u);
}

TEST(Status, ReadsFurtherApartThanATightLoopNeverSleep) {
    Adapter a;
    for (int i = 0; i < 100; ++i) {
        a.status();
        // The gap is exactly the limit, which already counts as far enough apart not to be a tight
        // loop.
        a.clock.advance(Vga::tight_poll_ns);
    }
    EXPECT_EQ(a.clock.sleeps(), 0);
}

TEST(Status, AChangedValueIsReturnedAtOnceHoweverCloseTheReads) {
    Adapter a(start - one);
    EXPECT_FALSE(a.status());
    // One nanosecond is well within a tight loop, but it crosses the edge: sleeping is for an
    // unchanged value only.
    a.clock.advance(one);
    EXPECT_TRUE(a.status());
    EXPECT_EQ(a.clock.now(), start);
    EXPECT_EQ(a.clock.sleeps(), 0);
}

// The library's wait, through the bus, from anywhere in a frame: it ends at the end of the
// retrace that is under way or comes next, having seen exactly that one.
TEST(Status, WaitRetraceEndsAtTheEndOfTheNextRetrace) {
    const Nanoseconds f = 7 * period;
    struct Case {
        Nanoseconds from, until;
    };
    // A start before or inside the retrace ends with that frame's retrace. At `f + end` it is
    // already over, so the wait runs on into the next frame.
    const Case cases[] = {{f, f + end},
                          {f + start / 2, f + end},
                          {f + start - one, f + end},
                          {f + start, f + end},
                          {f + end - one, f + end},
                          {f + end, f + period + end},
                          {f + period - one, f + period + end}};
    for (const Case &c : cases) {
        Adapter a(c.from);
        pc::ScopedBus routed(a.vga);
        WaitRetrace();
        EXPECT_EQ(a.clock.now(), c.until) << c.from.count();
        EXPECT_EQ(a.vga.retraces_reported(), 1u) << c.from.count();
        // One sleep to the retrace's start and one to its end are enough; a start inside the
        // retrace needs only the second.
        EXPECT_LE(a.clock.sleeps(), 2);
    }
}

TEST(Bus, ScopedBusesNestAndRestore) {
    Adapter outer, inner;
    pc::ScopedBus a(outer.vga);
    {
        pc::ScopedBus b(inner.vga);
        pc_outb(Vga::dac_write_index, 9);
    }
    // The inner bus is gone, so this write reaches the outer adapter again, and the inner one
    // keeps its 9.
    pc_outb(Vga::dac_write_index, 4);
    EXPECT_EQ(inner.vga.in(Vga::dac_write_index), 9);
    EXPECT_EQ(outer.vga.in(Vga::dac_write_index), 4);
}

TEST(Bios, GraphicsModeClearsTheFrameBufferAndLoadsTheDefaultPalette) {
    Adapter a;
    // Entry 3 is made different from the default first, so the comparison below shows that the
    // mode set really loads the palette.
    a.set_entry(3, 1, 1, 1);
    a.vga.int10(0x00, 0x13);
    EXPECT_EQ(a.vga.mode(), 0x13);
    EXPECT_EQ(a.memory, std::vector<unsigned char>(64000, 0));
    EXPECT_EQ(a.vga.dac(), Vga::default_palette());
}

TEST(Bios, BitSevenKeepsTheFrameBuffer) {
    Adapter a;
    // 0x93 is mode 0x13 with bit 7 set. The bit spares only the frame buffer: the palette is still
    // loaded, and the mode reads back without it.
    a.vga.int10(0x00, 0x93);
    EXPECT_EQ(a.vga.mode(), 0x13);
    EXPECT_EQ(a.memory, std::vector<unsigned char>(64000, 0x5A));
    EXPECT_EQ(a.vga.dac(), Vga::default_palette());
}

TEST(Bios, TextModeReturnsWithOrWithoutBitSeven) {
    for (uint8_t mode : {0x03, 0x83}) {
        Adapter a;
        a.vga.int10(0x00, 0x13);
        a.vga.int10(0x00, mode);
        EXPECT_EQ(a.vga.mode(), 0x03) << int(mode);
    }
}

TEST(Bios, OtherModesAndFunctionsChangeNothing) {
    struct Call {
        uint8_t ah, al;
    };
    // The last two calls carry valid mode numbers in `al` under other functions, so `al` alone
    // must not set a mode. 0xFF is 0x7F with bit 7 set, an unknown mode either way.
    const Call calls[] = {{0x00, 0x00}, {0x00, 0x01}, {0x00, 0x12}, {0x00, 0x14},
                          {0x00, 0x7F}, {0x00, 0xFF}, {0x0F, 0x13}, {0x10, 0x03}};
    for (uint8_t mode : {0x03, 0x13}) {
        for (const Call &c : calls) {
            Adapter a;
            // Bit 7 keeps the 0x5A fill, and the entry set next differs from the default palette.
            // A wrong clear or palette load would then be seen.
            a.vga.int10(0x00, static_cast<uint8_t>(mode | 0x80));
            a.set_entry(1, 9, 9, 9);
            const auto memory = a.memory;
            const auto dac = a.vga.dac();
            a.vga.int10(c.ah, c.al);
            EXPECT_EQ(a.vga.mode(), mode) << int(c.ah) << " " << int(c.al);
            EXPECT_EQ(a.memory, memory);
            EXPECT_EQ(a.vga.dac(), dac);
        }
    }
}

TEST(Bios, DefaultPaletteHoldsTheKnownColours) {
    struct Entry {
        int n;
        Rgb rgb;
    };
    // Samples from each part of the palette: 16 basic colours, 16 greys, then rings of 24 hues.
    // Entries 32, 56 and 80 begin rings with a peak of 63 and a floor of 0, 31 and 45; the rings
    // from 104 peak at 28 and those from 176 at 16.
    const Entry known[] = {
        {0, {0, 0, 0}},     {1, {0, 0, 42}},     {6, {42, 21, 0}},    {7, {42, 42, 42}},
        {8, {21, 21, 21}},  {12, {63, 21, 21}},  {14, {63, 63, 21}},  {15, {63, 63, 63}},
        {16, {0, 0, 0}},    {23, {24, 24, 24}},  {31, {63, 63, 63}},  {32, {0, 0, 63}},
        {33, {16, 0, 63}},  {36, {63, 0, 63}},   {40, {63, 0, 0}},    {41, {63, 16, 0}},
        {44, {63, 63, 0}},  {48, {0, 63, 0}},    {52, {0, 63, 63}},   {55, {0, 16, 63}},
        {56, {31, 31, 63}}, {57, {39, 31, 63}},  {80, {45, 45, 63}},  {81, {49, 45, 63}},
        {104, {0, 0, 28}},  {128, {14, 14, 28}}, {152, {20, 20, 28}}, {176, {0, 0, 16}},
        {200, {8, 8, 16}},  {224, {11, 11, 16}}, {247, {11, 12, 16}}, {248, {0, 0, 0}},
        {255, {0, 0, 0}},
    };
    const auto pal = Vga::default_palette();
    for (const Entry &e : known) {
        EXPECT_EQ((Rgb{pal[e.n * 3], pal[e.n * 3 + 1], pal[e.n * 3 + 2]}), e.rgb) << e.n;
    }
    for (int i = 248 * 3; i < 768; ++i) EXPECT_EQ(pal[i], 0) << i / 3;
    for (uint8_t v : pal) EXPECT_LE(v, 63);
}

TEST(Frame, SnapshotsPixelsAndDac) {
    Adapter a;
    a.memory[0] = 1;
    a.memory[63999] = 2;
    a.set_entry(2, 3, 4, 5);
    pc::Frame f = a.vga.frame();
    // Changes made after the snapshot must not reach `f`. Entry 2 starts at byte 6 of the DAC, so
    // bytes 6 and 8 are its red and blue.
    a.memory[0] = 9;
    a.set_entry(2, 0, 0, 0);
    EXPECT_EQ(f.pixels[0], 1);
    EXPECT_EQ(f.pixels[63999], 2);
    EXPECT_EQ(f.pixels[1], 0x5A);
    EXPECT_EQ(f.dac[6], 3);
    EXPECT_EQ(f.dac[8], 5);
}

TEST(Colour, SixBitsExpandToTheNearestEightBitValue) {
    for (int c = 0; c < 64; ++c) {
        // Rounding matters: 32 * 255 / 63 is 129.5 and a little more, so it gives 130, where
        // cutting off would give 129.
        EXPECT_EQ(pc::expand6(static_cast<uint8_t>(c)), std::lround(c * 255.0 / 63)) << c;
    }
    EXPECT_EQ(pc::expand6(0), 0);
    EXPECT_EQ(pc::expand6(63), 255);
}

TEST(Colour, FrameColoursAreRgbOfEachEntry) {
    pc::Frame f{};
    f.dac[0] = 63;
    f.dac[3 * 7] = 1;
    f.dac[3 * 7 + 1] = 32;
    f.dac[3 * 7 + 2] = 62;
    f.dac[3 * 255 + 2] = 0xFF;  // not a DAC value: only its six bits count
    const auto colours = pc::frame_colours(f);
    EXPECT_EQ(colours[0], 0xFF0000u);
    // Red is the high byte: 1 expands to 4 (0x04), 32 to 130 (0x82) and 62 to 251 (0xFB).
    EXPECT_EQ(colours[7], 0x0482FBu);
    EXPECT_EQ(colours[255], 0x0000FFu);
    EXPECT_EQ(colours[1], 0u);
}

}  // namespace

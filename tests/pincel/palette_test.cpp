// The DAC at port level, the fades step by step, rotation and palette files, against a bare
// adapter on a manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pincel.h"
#include "support/files.h"
#include "support/recording_bus.h"
#include "support/scratch.h"

namespace {

using pincel_test::in;
using pincel_test::out;
using pincel_test::PortAccess;
using pincel_test::RecordedMachine;
using pincel_test::retrace_wait_length;
using testing_support::open_descriptors;
using testing_support::TempFolder;

using Palette = std::array<int8_t, 768>;
using Written = std::array<uint8_t, 768>;

// The VGA DAC's three ports. A byte written to 0x3C7 or 0x3C8 picks the entry to read or write,
// and three accesses to 0x3C9 then carry its red, green and blue. The hardware moves on to the
// next entry by itself, but the helpers below ask for an explicit index before each entry.
constexpr uint16_t read_index = 0x3C7;
constexpr uint16_t write_index = 0x3C8;
constexpr uint16_t data = 0x3C9;

// Builds a palette by calling `byte` with each offset 0 to 767, where i / 3 is the entry and i % 3
// the component. The cast to int8_t turns values of 128 and more negative, so 200 is stored as
// -56.
template <class F>
Palette palette_of(F byte) {
    Palette p;
    for (int i = 0; i < 768; ++i) p[i] = static_cast<int8_t>(byte(i));
    return p;
}

Palette filled(int v) {
    return palette_of([v](int) { return v; });
}

// Every byte value, each three times: red, green and blue all see 0 to 255.
const Palette every_byte = palette_of([](int i) { return i % 256; });
// In range, 0 to 63.
const Palette six_bit = palette_of([](int i) { return (i * 5 + i / 3) % 64; });

// Looks into the adapter's registers directly instead of calling GetPal, so checking the DAC adds
// no port accesses to the record.
Palette dac_of(const pc::Vga &vga) {
    return palette_of([&](int i) { return vga.dac()[i]; });
}

// One palette write at `from`: each entry in ascending order, its index to 0x3C8 and then
// its three components to 0x3C9. The bytes sent go to `sent`; 0 when it is not there.
std::size_t palette_write_at(const std::vector<PortAccess> &p, std::size_t from, Written &sent) {
    // 256 entries of four accesses each make 1024, and testing that first keeps the indexing below
    // inside the record. On a later mismatch `sent` is left partly filled, so callers check the
    // result before they use it.
    if (from + 1024 > p.size()) return 0;
    for (int n = 0; n < 256; ++n) {
        // Entry n begins 4 * n accesses in. For n = 2 the index write is at from + 8, and the
        // three data writes after it go to sent[6], sent[7] and sent[8].
        const PortAccess *e = &p[from + 4 * n];
        if (e[0] != out(write_index, n)) return 0;
        for (int c = 0; c < 3; ++c) {
            // Only the direction and the port are tested here. The value is what the caller wants
            // to know, so it is stored and not judged.
            if (e[1 + c].kind != PortAccess::Kind::out || e[1 + c].port != data) return 0;
            sent[3 * n + c] = e[1 + c].value;
        }
    }
    return 1024;
}

// One palette read at `from`: each entry in ascending order, its index to 0x3C7 and then
// three reads of 0x3C9.
std::size_t palette_read_at(const std::vector<PortAccess> &p, std::size_t from) {
    if (from + 1024 > p.size()) return 0;
    for (int n = 0; n < 256; ++n) {
        const PortAccess *e = &p[from + 4 * n];
        if (e[0] != out(read_index, n)) return 0;
        for (int c = 1; c <= 3; ++c) {
            // The values read are not compared, so a caller that cares about them has to look at
            // the buffer the library filled.
            if (e[c].kind != PortAccess::Kind::in || e[c].port != data) return 0;
        }
    }
    return 1024;
}

// A fade's accesses: an optional palette read, then steps of one retrace wait followed by
// one palette write, and nothing else.
struct FadeRecord {
    // True when the record opens with a complete palette read of 1024 accesses.
    bool reads_dac_first = false;
    // One entry for each complete step, so writes[k - 1] holds what step k sent.
    std::vector<Written> writes;
    // Stays false when the parse stops early. `writes` then holds the steps recognised up to that
    // point.
    bool only_steps = false;
};

// Splits the record from front to back, each piece starting where the last one ended. An empty
// record counts as `only_steps` with no writes, which is why the tests check the number of writes
// as well.
FadeRecord fade_record(const std::vector<PortAccess> &p) {
    FadeRecord r;
    // A result of 0 means that no read was found, and is at the same time the right place to start
    // looking for the first step.
    std::size_t i = palette_read_at(p, 0);
    r.reads_dac_first = i != 0;
    while (i < p.size()) {
        std::size_t wait = retrace_wait_length(p, i);
        if (!wait) return r;
        Written w;
        std::size_t write = palette_write_at(p, i + wait, w);
        if (!write) return r;
        r.writes.push_back(w);
        // Both lengths are above zero here, so each turn moves forward and the loop ends.
        i += wait + write;
    }
    r.only_steps = true;
    return r;
}

// The byte each step k (1 to 64) sends, given the working palette's start.
Written step_of(const Palette &start, int k, const std::function<int(int, int)> &rule) {
    Written w;
    // The rule gets the start byte as a signed number, from -128 to 127, just as it sits in the
    // palette. Its result goes back to a raw byte to compare with what the port received.
    for (int i = 0; i < 768; ++i) w[i] = static_cast<uint8_t>(rule(start[i], k));
    return w;
}

TEST(Dac, SetColorWritesTheIndexThenRedGreenBlueUnchanged) {
    RecordedMachine m;
    SetColor(5, 10, -1, 64);
    // The -1 must go out as 0xFF and the 64, one above the six-bit range, as 64: the call neither
    // clamps nor masks.
    EXPECT_EQ(m.bus.ports, (std::vector<PortAccess>{out(write_index, 5), out(data, 10),
                                                    out(data, 0xFF), out(data, 64)}));
}

TEST(Dac, GetColorWritesTheReadIndexThenReadsRedGreenBlue) {
    RecordedMachine m;
    SetColor(200, 1, 2, 63);
    // Drops the accesses SetColor made, so the comparison below sees GetColor's alone.
    m.bus.clear();
    int8_t r = -1, g = -1, b = -1;
    GetColor(200, &r, &g, &b);
    EXPECT_EQ(m.bus.ports, (std::vector<PortAccess>{out(read_index, 200), in(data, 1), in(data, 2),
                                                    in(data, 63)}));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 2);
    EXPECT_EQ(b, 63);
}

TEST(Dac, SetPalAddressesEveryEntryInAscendingOrderAndSendsBytesUnchanged) {
    RecordedMachine m;
    SetPal(every_byte.data());
    Written sent;
    ASSERT_EQ(palette_write_at(m.bus.ports, 0, sent), 1024u);
    EXPECT_EQ(m.bus.ports.size(), 1024u);
    // The palette is signed and the port bytes are not. Without the cast, 200 would be compared
    // with -56 and the test would fail on equal bits.
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), every_byte.begin(),
                           [](uint8_t s, int8_t b) { return s == static_cast<uint8_t>(b); }));
    EXPECT_EQ(m.clock.now(), pc::Nanoseconds{0}) << "SetPal waits for no retrace";
}

TEST(Dac, GetPalReadsBackWhatSetPalWrote) {
    RecordedMachine m;
    SetPal(six_bit.data());
    m.bus.clear();
    // six_bit holds no -1, so a byte that GetPal failed to fill would show up in the comparison.
    Palette got = filled(-1);
    GetPal(got.data());
    EXPECT_EQ(palette_read_at(m.bus.ports, 0), 1024u);
    EXPECT_EQ(m.bus.ports.size(), 1024u);
    EXPECT_EQ(got, six_bit);
}

TEST(Dac, DelPalMakesEveryEntryOneGrey) {
    for (uint8_t level : {0, 63, 21}) {
        RecordedMachine m;
        // Fills the DAC with mixed colours first, so the grey found afterwards has to come from
        // DelPal.
        SetPal(six_bit.data());
        m.bus.clear();
        DelPal(level);
        Written sent;
        ASSERT_EQ(palette_write_at(m.bus.ports, 0, sent), 1024u);
        EXPECT_EQ(m.bus.ports.size(), 1024u);
        // The cast to int makes the message show the level as a number; a uint8_t would be printed
        // as a character.
        EXPECT_EQ(dac_of(m.vga), filled(level)) << int(level);
    }
}

struct FadeCase {
    const char *name;
    std::function<void()> run;
    // FadeOut and FadeWhite start from the colours on show and have to read them. FadeIn is given
    // its target and starts from black.
    bool reads_dac;
};

const FadeCase fades[] = {
    {"FadeOut", [] { FadeOut(); }, true},
    {"FadeIn", [] { FadeIn(six_bit.data()); }, false},
    {"FadeWhite", [] { FadeWhite(); }, true},
};

TEST(Fade, IsSixtyFourStepsOfOneRetraceWaitThenOnePaletteWrite) {
    for (const auto &f : fades) {
        RecordedMachine m;
        SetPal(six_bit.data());
        m.bus.clear();
        f.run();
        FadeRecord r = fade_record(m.bus.ports);
        EXPECT_TRUE(r.only_steps) << f.name << ": something besides whole steps";
        EXPECT_EQ(r.reads_dac_first, f.reads_dac) << f.name;
        EXPECT_EQ(r.writes.size(), 64u) << f.name;
        // Each step must wait for a retrace of its own; two steps within one retrace would leave
        // this count below 64.
        EXPECT_EQ(m.vga.retraces_reported(), 64u) << f.name;
    }
}

TEST(Fade, LastsSixtyFourFrames) {
    for (const auto &f : fades) {
        RecordedMachine m;
        // Brings the clock to a retrace before the timing starts. From the middle of a frame the
        // first wait would last only the rest of that frame, and the total would fall short of 64
        // periods.
        WaitRetrace();
        pc::Nanoseconds start = m.clock.now();
        f.run();
        EXPECT_EQ(m.clock.now() - start, 64 * pc::Vga::frame_period_ns) << f.name;
    }
}

TEST(FadeIn, NeverReadsTheDac) {
    RecordedMachine m;
    FadeIn(every_byte.data());
    // Port 0x3C7 must not appear in either direction. Port 0x3C9 may be written, as that is how
    // the fade sends its colours, but not read.
    for (const auto &a : m.bus.ports) {
        ASSERT_NE(a.port, read_index);
        ASSERT_FALSE(a.kind == PortAccess::Kind::in && a.port == data);
    }
}

// Each byte climbs by one a step while it is below its target, compared as signed bytes:
// targets of 64 to 127 end at 64, targets of 128 to 255 count as negative and stay 0.
TEST(FadeIn, StepsEveryByteTowardsItsSignedTarget) {
    RecordedMachine m;
    const Palette target = every_byte;
    FadeIn(target.data());
    FadeRecord r = fade_record(m.bus.ports);
    ASSERT_EQ(r.writes.size(), 64u);
    // A target of 10 gives 1, 2 and so on up to 10, then 10 for the remaining steps. A target of
    // 100 is still climbing when the fade ends at 64, and 200, which is -56 as a signed byte,
    // gives 0 throughout.
    for (int k = 1; k <= 64; ++k) {
        EXPECT_EQ(r.writes[k - 1],
                  step_of(target, k, [](int t, int step) { return t > 0 ? std::min(t, step) : 0; }))
            << "step " << k;
    }
    // every_byte holds the value v at offset v for v below 256, so a value can serve as its own
    // index here.
    for (int v : {64, 100, 127}) EXPECT_EQ(r.writes[63][v], 64) << v;
    for (int v : {128, 200, 255}) {
        for (const auto &w : r.writes) ASSERT_EQ(w[v], 0) << v;
    }
}

TEST(FadeIn, LeavesTheCallersPaletteAlone) {
    RecordedMachine m;
    Palette target = every_byte;
    FadeIn(target.data());
    EXPECT_EQ(target, every_byte);
}

TEST(FadeIn, OfAnAllZeroPaletteWritesBlackSixtyFourTimes) {
    RecordedMachine m;
    FadeIn(filled(0).data());
    FadeRecord r = fade_record(m.bus.ports);
    // A fade with nothing to raise does not end early; it still waits and writes at each step.
    EXPECT_TRUE(r.only_steps);
    EXPECT_EQ(r.writes, std::vector<Written>(64, Written{}));
}

TEST(FadeIn, OfFullWhiteArrivesAtStepSixtyThreeAndWritesItOnceMore) {
    RecordedMachine m;
    FadeIn(filled(63).data());
    FadeRecord r = fade_record(m.bus.ports);
    ASSERT_EQ(r.writes.size(), 64u);
    Written white, almost;
    white.fill(63);
    almost.fill(62);
    // Index 61 is step 62, one short of white. Step 63 arrives, and step 64 sends the same palette
    // again.
    EXPECT_EQ(r.writes[61], almost);
    EXPECT_EQ(r.writes[62], white);
    EXPECT_EQ(r.writes[63], white);
    EXPECT_EQ(dac_of(m.vga), filled(63));
}

TEST(FadeIn, StartsFromBlackWhateverTheDacShows) {
    RecordedMachine m;
    // Puts white on the DAC, so a fade that began from the colours on show would not send 0 and 1
    // in its first step.
    DelPal(63);
    m.bus.clear();
    // Offsets divisible by 5 get 0 and the others 1 to 63. All are within reach of 64 steps, so
    // the DAC must end equal to the target.
    const Palette target = palette_of([](int i) { return i % 5 == 0 ? 0 : 1 + i % 63; });
    FadeIn(target.data());
    FadeRecord r = fade_record(m.bus.ports);
    ASSERT_FALSE(r.writes.empty());
    EXPECT_EQ(r.writes[0], step_of(target, 1, [](int t, int) { return t >= 1 ? 1 : 0; }));
    EXPECT_EQ(dac_of(m.vga), target);
}

TEST(FadeOut, LowersEveryComponentByOneAStepToBlack) {
    RecordedMachine m;
    SetPal(six_bit.data());
    m.bus.clear();
    FadeOut();
    FadeRecord r = fade_record(m.bus.ports);
    ASSERT_EQ(r.writes.size(), 64u);
    // A component of 20 reaches 0 at step 20 and stays there. The highest possible, 63, gets there
    // at step 63, so step 64 writes black once more.
    for (int k = 1; k <= 64; ++k) {
        EXPECT_EQ(r.writes[k - 1],
                  step_of(six_bit, k, [](int d, int step) { return std::max(d - step, 0); }))
            << "step " << k;
    }
    EXPECT_EQ(dac_of(m.vga), filled(0));
}

TEST(FadeOut, ThenFadeInGoesToBlackAndBack) {
    RecordedMachine m;
    SetPal(six_bit.data());
    FadeOut();
    EXPECT_EQ(dac_of(m.vga), filled(0));
    FadeIn(six_bit.data());
    EXPECT_EQ(dac_of(m.vga), six_bit);
}

TEST(FadeWhite, RaisesEveryComponentByOneAStepToWhite) {
    RecordedMachine m;
    SetPal(six_bit.data());
    m.bus.clear();
    FadeWhite();
    FadeRecord r = fade_record(m.bus.ports);
    ASSERT_EQ(r.writes.size(), 64u);
    // A component of 20 reaches 63 at step 43 and is held there for the other 21 steps.
    for (int k = 1; k <= 64; ++k) {
        EXPECT_EQ(r.writes[k - 1],
                  step_of(six_bit, k, [](int d, int step) { return std::min(d + step, 63); }))
            << "step " << k;
    }
    for (int i = 0; i < 768; ++i) {
        if (six_bit[i] != 63) continue;
        for (const auto &w : r.writes) ASSERT_EQ(w[i], 63) << "byte " << i << " moved";
    }
    EXPECT_EQ(dac_of(m.vga), filled(63));
}

// Entry n of the test palette has a colour of its own, told apart by its red.
const Palette numbered = palette_of([](int i) {
    // Red is the entry number itself. Green and blue differ from red in each entry, so colours
    // moved by a single byte instead of a whole entry would show too. From entry 249 on, n + 7
    // passes 255 and wraps in the cast.
    int n = i / 3;
    return i % 3 == 0 ? n : i % 3 == 1 ? n ^ 0x55 : n + 7;
});

// The palette whose entry e holds numbered's entry source(e).
Palette moved(const std::function<int(int)> &source) {
    // Whole entries move while components keep their place. With source(2) = 5, byte 7, the green
    // of entry 2, comes from byte 16, the green of entry 5.
    return palette_of([&](int i) { return numbered[3 * source(i / 3) + i % 3]; });
}

struct RotateCase {
    int16_t first, last;
    // Tells, for each entry after the rotation, which entry held its colour before.
    std::function<int(int)> source;
};

// The expected outcome where nothing may move: a range of one entry, or one with an end outside 0
// to 255.
int same(int e) {
    return e;
}

TEST(RotatePal, MovesColoursFromFirstTowardsLastAndLastToFirst) {
    // In a range of two entries both directions give the same exchange.
    auto swap78 = [](int e) { return e == 7 ? 8 : e == 8 ? 7 : e; };
    // An end outside the palette cancels the whole call and is not clamped: 0 to 256 must not act
    // as 0 to 255. The last two pairs lie 65535 apart, more than an int16_t can hold.
    const RotateCase cases[] = {
        // Entries 2 to 5 holding A, B, C, D become D, A, B, C.
        {2, 5, [](int e) { return e == 2             ? 5
                                  : e >= 3 && e <= 5 ? e - 1
                                                     : e; }},
        // ... and with first and last the other way round B, C, D, A.
        {5, 2, [](int e) { return e == 5             ? 2
                                  : e >= 2 && e <= 4 ? e + 1
                                                     : e; }},
        {3, 3, same},
        {7, 8, swap78},
        {8, 7, swap78},
        {0, 255, [](int e) { return e == 0 ? 255 : e - 1; }},
        {255, 0, [](int e) { return e == 255 ? 0 : e + 1; }},
        {-1, 5, same},
        {5, -1, same},
        {0, 256, same},
        {256, 0, same},
        {256, 256, same},
        {-32768, 32767, same},
        {32767, -32768, same},
    };
    for (const auto &c : cases) {
        RecordedMachine m;
        // The palette between a palette's worth of guard bytes on either side.
        std::vector<int8_t> bytes(3 * 768, -17);
        std::copy(numbered.begin(), numbered.end(), bytes.begin() + 768);
        // Passes the middle of the three blocks, so a write up to 768 bytes before or after the
        // palette lands in a guard and not in foreign memory.
        RotatePal(bytes.data() + 768, c.first, c.last);
        Palette pal;
        std::copy_n(bytes.begin() + 768, 768, pal.begin());
        EXPECT_EQ(pal, moved(c.source)) << c.first << " to " << c.last;
        const std::vector<int8_t> guards(768, -17);
        EXPECT_TRUE(std::equal(guards.begin(), guards.end(), bytes.begin()) &&
                    std::equal(guards.begin(), guards.end(), bytes.begin() + 2 * 768))
            << c.first << " to " << c.last << ": wrote outside the palette";
        // Rotation works on the caller's array alone; the screen changes only once the palette is
        // sent, for example with SetPal.
        EXPECT_TRUE(m.bus.ports.empty()) << "RotatePal touched the DAC";
    }
}

// A palette file of `length` bytes counting up from 0.
std::vector<unsigned char> counting(int length) {
    return testing_support::pal_file(
        {.palette = {every_byte.begin(), every_byte.end()}, .length = size_t(length)});
}

TEST(LoadPal, RefusesEveryLengthBut768AndLeavesThePalette) {
    // The longest file has 768 bytes plus 65536, so a length cut down to 16 bits would look
    // correct.
    const struct {
        const char *name;
        int length;
    } cases[] = {{"empty", 0}, {"one_short", 767}, {"one_over", 769}, {"64k_over", 768 + 65536}};
    TempFolder dir;
    for (const auto &c : cases) {
        RecordedMachine m;
        std::string path = dir.file(std::string(c.name) + ".pal", counting(c.length));
        Palette pal = six_bit;
        int fds = open_descriptors();
        // A file of the wrong length gives -1, while one that is missing gives 0, so a caller can
        // tell the two apart.
        EXPECT_EQ(LoadPal(path.c_str(), pal.data()), -1) << c.name;
        EXPECT_EQ(pal, six_bit) << c.name;
        EXPECT_EQ(open_descriptors(), fds) << c.name << ": file left open";
        EXPECT_TRUE(m.bus.ports.empty()) << c.name;
    }
}

TEST(LoadPal, MissingFileGivesZeroAndLeavesThePalette) {
    TempFolder dir;
    Palette pal = six_bit;
    EXPECT_EQ(LoadPal((dir.path() / "absent.pal").c_str(), pal.data()), 0);
    EXPECT_EQ(pal, six_bit);
}

TEST(LoadPal, LoadsAnExactFileUnchangedEvenAbove63) {
    RecordedMachine m;
    TempFolder dir;
    std::string path = dir.file("colours.pal", counting(768));
    Palette pal = filled(0);
    int fds = open_descriptors();
    EXPECT_EQ(LoadPal(path.c_str(), pal.data()), 1);
    // Palette files are copied byte for byte, so 255 arrives as -1. The palette inside a PCX file,
    // in contrast, is shifted down to six bits on loading.
    EXPECT_EQ(pal, every_byte);
    EXPECT_EQ(open_descriptors(), fds);
    EXPECT_TRUE(m.bus.ports.empty()) << "LoadPal touched the DAC";
}

}  // namespace

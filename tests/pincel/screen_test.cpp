// Screen, virtual pages, retrace and raw screen files, against a bare adapter on a manual
// clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "pc.h"
#include "pincel.h"
#include "support/files.h"
#include "support/recording_bus.h"
#include "support/scratch.h"

namespace {

using pincel_test::BiosCall;
using pincel_test::RecordedMachine;
using pincel_test::retrace_wait_length;
using testing_support::GuardedPage;
using testing_support::open_descriptors;
using testing_support::TempFolder;

// 320 * 200 pixels at one byte each; the last pixel, (319, 199), sits at 199 * 320 + 319 = 63999.
constexpr int page = 64000;

// Values run from 1 to 251, so a byte that was never copied cannot pass for a zero of the pattern.
// The sequence repeats every 251 bytes, which does not divide 320, so a copy shifted by one row is
// caught too.
std::vector<unsigned char> pattern(int n) {
    std::vector<unsigned char> v(n);
    for (int i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 7 % 251 + 1);
    return v;
}

// Points DIR_VGA elsewhere for a test and puts it back.
struct ScreenAt {
    // The old pointer is saved in the initialiser list, before the body overwrites DIR_VGA. The
    // buffer must outlive this object; tests declare the buffer first, so reverse destruction
    // restores the pointer before the buffer goes.
    explicit ScreenAt(unsigned char *p) : saved(DIR_VGA) { DIR_VGA = p; }
    ~ScreenAt() { DIR_VGA = saved; }
    unsigned char *saved;
};

TEST(Screen, DirVgaStartsAtTheFrameBuffer) {
    EXPECT_EQ(DIR_VGA, pc_vga_memory);
}

TEST(Screen, SetModeIsBiosFunctionZeroWithTheModeInAl) {
    // 0x93 is 0x13 with bit 7 set, so this value shows that the mode byte reaches AL whole and is
    // not masked.
    for (uint8_t mode : {0x13, 0x03, 0x93, 0x00}) {
        // A new machine per mode starts with an empty record, so the comparison also proves that
        // exactly one BIOS call was made.
        RecordedMachine m;
        SetMode(mode);
        EXPECT_EQ(m.bus.bios, (std::vector<BiosCall>{{0x00, mode}})) << int(mode);
        EXPECT_TRUE(m.bus.ports.empty()) << int(mode);
    }
}

TEST(VirtualPage, IsZeroFilledAndStoredInTheCallersVariable) {
    t_pvirtual pv = nullptr;
    t_pvirtual made = SetPVirtual(&pv);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, pv);
    EXPECT_EQ(std::vector<unsigned char>(pv, pv + page), std::vector<unsigned char>(page, 0));
    FreePVirtual(&pv);
}

TEST(VirtualPage, FreeNullsTheVariableAndASecondFreeIsHarmless) {
    t_pvirtual pv = nullptr;
    ASSERT_NE(SetPVirtual(&pv), nullptr);
    FreePVirtual(&pv);
    EXPECT_EQ(pv, nullptr);
    // The first call left pv null, so this one exercises freeing through a null variable.
    FreePVirtual(&pv);
    EXPECT_EQ(pv, nullptr);
}

// Offset y * 320 + x, x free to wrap into a neighbouring row; nullopt is off the page.
struct PixelCase {
    // The rule is judged on the full offset, not on x and y apart: (-32768, 200) gives 64000 -
    // 32768 = 31232 and is on the page, while (-32768, 102) gives 32640 - 32768 = -128 and is not.
    // The sum needs more than 16 bits: (32767, 32767) gives 10518207, whose low 16 bits are 32447
    // and would wrongly land on the page.
    int16_t x, y;
    std::optional<int> offset;
};

const PixelCase pixel_cases[] = {
    {0, 0, 0},
    {319, 199, 63999},
    {320, 0, 320},  // the next row's first pixel
    {640, 0, 640},
    {-1, 1, 319},
    {-320, 1, 0},
    {32767, 0, 32767},
    {-32768, 200, 31232},
    {-1, 0, std::nullopt},
    {0, -1, std::nullopt},
    {320, 199, std::nullopt},
    {0, 200, std::nullopt},
    {32767, 32767, std::nullopt},
    {-32768, -32768, std::nullopt},
    {32767, -32768, std::nullopt},
    {-32768, 32767, std::nullopt},
    {-32768, 102, std::nullopt},
};

TEST(Pixel, PutPixelWritesOneByteOnThePageAndNothingOffIt) {
    for (const auto &c : pixel_cases) {
        GuardedPage g;
        // Expected starts as a copy of the page's present bytes, so a pixel drawn at the wrong
        // offset fails as surely as one not drawn.
        std::vector<unsigned char> expected(g.data(), g.data() + page);
        if (c.offset) expected[*c.offset] = 0x42;
        PutPixel(c.x, c.y, 0x42, g.data());
        EXPECT_EQ(std::vector<unsigned char>(g.data(), g.data() + page), expected)
            << c.x << "," << c.y;
        // The page comparison cannot see writes just before or after the 64000 bytes; the guards
        // can.
        EXPECT_TRUE(g.guards_intact()) << c.x << "," << c.y;
    }
}

TEST(Pixel, GetPixelReadsThePageAndZeroOffIt) {
    GuardedPage g;
    auto p = pattern(page);
    std::copy(p.begin(), p.end(), g.data());
    for (const auto &c : pixel_cases) {
        // The pattern holds no 0, so a 0 can only be the answer for a point off the page.
        EXPECT_EQ(GetPixel(c.x, c.y, g.data()), c.offset ? p[*c.offset] : 0) << c.x << "," << c.y;
    }
}

TEST(Pixel, XOf320WrapsOntoTheNextRow) {
    GuardedPage g(0);
    PutPixel(320, 0, 9, g.data());
    EXPECT_EQ(GetPixel(0, 1, g.data()), 9);
    EXPECT_EQ(g.data()[320], 9);
}

TEST(Page, ClsFillsAllOfThePageAndNoMore) {
    GuardedPage g;
    Cls(7, g.data());
    // Each offset is turned back into a point, 321 into (1, 1). ASSERT stops at the first wrong
    // pixel instead of reporting up to 64000 of them.
    for (int o = 0; o < page; ++o) ASSERT_EQ(GetPixel(o % 320, o / 320, g.data()), 7) << o;
    EXPECT_TRUE(g.guards_intact());
}

TEST(Page, FlipToOntoItselfChangesNothing) {
    auto p = pattern(page);
    auto before = p;
    // Source and destination are the same memory, which the copy has to allow.
    FlipTo(p.data(), p.data());
    EXPECT_EQ(p, before);
}

TEST(Page, FlipToCopiesOnePageOntoAnother) {
    auto a = pattern(page);
    auto before = a;
    GuardedPage b;
    FlipTo(a.data(), b.data());
    EXPECT_EQ(a, before);
    EXPECT_EQ(std::vector<unsigned char>(b.data(), b.data() + page), a);
    EXPECT_TRUE(b.guards_intact());
}

TEST(Page, FlipToMovesOverlappingPages) {
    auto source = pattern(page);
    std::vector<unsigned char> both(page + 100);
    std::copy(source.begin(), source.end(), both.begin());
    // The destination starts 100 bytes inside the source. A plain forward byte copy would
    // overwrite byte 100 before reading it and repeat the first 100 bytes down the page, so the
    // copy must behave like memmove.
    FlipTo(both.data(), both.data() + 100);
    EXPECT_EQ(std::vector<unsigned char>(both.begin() + 100, both.end()), source);
}

TEST(Page, FlipToFromTheScreenCopiesItIntoAPage) {
    auto screen = pattern(page);
    ScreenAt at(screen.data());
    std::vector<unsigned char> p(page);
    FlipTo(DIR_VGA, p.data());
    EXPECT_EQ(p, screen);
}

TEST(Page, FlipCopiesOntoWhereverDirVgaPointsAtTheCall) {
    auto source = pattern(page);
    // Two targets are needed to show that Flip reads DIR_VGA at each call: an address remembered
    // from the first block would leave the second page unfilled.
    GuardedPage first, second;
    {
        ScreenAt at(first.data());
        Flip(source.data());
    }
    {
        ScreenAt at(second.data());
        Flip(source.data());
        // The screen flipped onto itself must keep the picture that the line above put there.
        Flip(DIR_VGA);
    }
    EXPECT_EQ(std::vector<unsigned char>(first.data(), first.data() + page), source);
    EXPECT_EQ(std::vector<unsigned char>(second.data(), second.data() + page), source);
    EXPECT_TRUE(first.guards_intact());
    EXPECT_TRUE(second.guards_intact());
}

TEST(Page, FlipOntoTheFrameBuffer) {
    // The frame buffer is a global that other tests share, so its bytes are saved here and put
    // back at the end.
    std::vector<unsigned char> saved(pc_vga_memory, pc_vga_memory + page);
    auto source = pattern(page);
    Flip(source.data());
    EXPECT_EQ(std::vector<unsigned char>(pc_vga_memory, pc_vga_memory + page), source);
    std::copy(saved.begin(), saved.end(), pc_vga_memory);
}

// End of the first retrace on a clock that starts at 0.
constexpr pc::Nanoseconds retrace_end = pc::Vga::retrace_start_ns + pc::Vga::retrace_length_ns;

TEST(Retrace, WaitReadsOnlyTheStatusPortAndReturnsWhenTheRetraceEnds) {
    RecordedMachine m;
    WaitRetrace();
    // The length of the wait found at index 0 equals the whole record, so no port access comes
    // before or after that single wait.
    EXPECT_EQ(retrace_wait_length(m.bus.ports, 0), m.bus.ports.size());
    EXPECT_TRUE(m.bus.bios.empty());
    EXPECT_EQ(m.clock.now(), retrace_end);
    EXPECT_EQ(m.vga.retraces_reported(), 1u);
}

TEST(Retrace, WaitDuringARetraceReturnsAtTheEndOfThatRetrace) {
    // The clock starts halfway through a retrace; the expected end is that of the same retrace,
    // not one a frame later.
    RecordedMachine m(pc::Vga::retrace_start_ns + pc::Vga::retrace_length_ns / 2);
    WaitRetrace();
    EXPECT_EQ(m.clock.now(), retrace_end);
    EXPECT_EQ(retrace_wait_length(m.bus.ports, 0), m.bus.ports.size());
}

TEST(Retrace, WaitNOfZeroOrLessTouchesNoPort) {
    // INT16_MIN has no positive counterpart in 16 bits, so a count that is negated or run down
    // past zero would show here.
    for (int16_t n : {0, -1, INT16_MIN}) {
        RecordedMachine m;
        WaitRetraceN(n);
        EXPECT_TRUE(m.bus.ports.empty()) << n;
        EXPECT_EQ(m.clock.now(), pc::Nanoseconds{0}) << n;
    }
}

TEST(Retrace, WaitNOfThreeSpansThreeRetraces) {
    RecordedMachine m;
    WaitRetrace();
    // Drops the first wait's accesses so that index 0 is the start of the three. The count of
    // retraces kept by m.vga is not reset, which is why 4 is expected below: 1 + 3.
    m.bus.clear();
    WaitRetraceN(3);
    std::size_t i = 0;
    int waits = 0;
    // A length of 0 means no complete wait starts at i. Ending with i at the size of the record
    // proves the three waits follow each other with nothing between them.
    while (std::size_t n = retrace_wait_length(m.bus.ports, i)) {
        i += n;
        ++waits;
    }
    EXPECT_EQ(i, m.bus.ports.size());
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(m.vga.retraces_reported(), 4u);
    // The first wait put the clock at the end of a retrace, so each further one costs exactly one
    // frame period.
    EXPECT_EQ(m.clock.now(), retrace_end + 3 * pc::Vga::frame_period_ns);
}

struct LengthCase {
    const char *name;
    int length;
};

TEST(LoadRaw, RefusesEveryLengthButExactlyOnePageAndLeavesThePage) {
    // The last case is 64000 + 65536 = 129536 bytes, which cut to 16 bits reads as 64000; the
    // length must be compared at full width.
    const LengthCase cases[] = {{"empty", 0},
                                {"one_short", page - 1},
                                {"one_over", page + 1},
                                {"low_16_bits_agree", page + 65536}};
    TempFolder dir;
    for (const auto &c : cases) {
        std::string path = dir.file(
            std::string(c.name) + ".raw",
            testing_support::raw_file({.pixels = pattern(page), .length = size_t(c.length)}));
        GuardedPage g;
        std::vector<unsigned char> before = g.contents();
        // Counted before the call, so a refusal that returns without closing the file shows as one
        // descriptor more.
        int fds = open_descriptors();
        EXPECT_EQ(LoadRaw(path.c_str(), g.data()), -1) << c.name;
        EXPECT_EQ(g.contents(), before) << c.name;
        EXPECT_TRUE(g.guards_intact()) << c.name;
        EXPECT_EQ(open_descriptors(), fds) << c.name << ": file left open";
    }
}

TEST(LoadRaw, MissingFileGivesZeroAndLeavesThePage) {
    TempFolder dir;
    GuardedPage g;
    std::vector<unsigned char> before = g.contents();
    // LoadRaw tells its failures apart: 0 for a file that cannot be opened, -1 for one of the
    // wrong length, 1 for success.
    EXPECT_EQ(LoadRaw((dir.path() / "absent.raw").c_str(), g.data()), 0);
    EXPECT_EQ(g.contents(), before);
    EXPECT_TRUE(g.guards_intact());
}

TEST(LoadRaw, LoadsAnExactFileByteForByte) {
    TempFolder dir;
    auto bytes = pattern(page);
    // 0 and 255 lie outside the pattern's range, so they are set by hand at both ends of the page.
    bytes[0] = 0;
    bytes[63999] = 255;
    std::string path = dir.file("picture.raw", testing_support::raw_file({.pixels = bytes}));
    GuardedPage g;
    int fds = open_descriptors();
    EXPECT_EQ(LoadRaw(path.c_str(), g.data()), 1);
    EXPECT_EQ(std::vector<unsigned char>(g.data(), g.data() + page), bytes);
    EXPECT_TRUE(g.guards_intact());
    EXPECT_EQ(open_descriptors(), fds);
}

TEST(LoadRaw, LoadsOntoTheScreen) {
    TempFolder dir;
    auto bytes = pattern(page);
    std::string path = dir.file("picture.raw", testing_support::raw_file({.pixels = bytes}));
    std::vector<unsigned char> screen(page);
    ScreenAt at(screen.data());
    EXPECT_EQ(LoadRaw(path.c_str(), DIR_VGA), 1);
    EXPECT_EQ(screen, bytes);
}

TEST(FileSize, GivesTheFullLengthAndKeepsThePosition) {
    TempFolder dir;
    std::string path = dir.file("bytes", pattern(1000));
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char head[10];
    // Moves the position off the start, so that filesize must restore it and cannot pass by
    // rewinding.
    ASSERT_EQ(std::fread(head, 1, sizeof head, f), sizeof head);
    EXPECT_EQ(filesize(f), 1000);
    EXPECT_EQ(std::ftell(f), 10);
    // Reads on from the stream itself: byte 10 is 10 * 7 % 251 + 1 = 71.
    EXPECT_EQ(std::fgetc(f), pattern(1000)[10]);
    std::fclose(f);
}

TEST(FileSize, OfAnEmptyFileIsZero) {
    TempFolder dir;
    std::string path = dir.file("empty", {});
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(filesize(f), 0);
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);
}

}  // namespace

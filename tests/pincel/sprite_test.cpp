// Sprites: frame files and their blocks, the record through load and free, and drawing
// with colour 0 transparent and nothing outside the page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "pincel.h"
#include "support/failing_allocator.h"
#include "support/files.h"
#include "support/scratch.h"

namespace {

using namespace testing_support::files;
using testing_support::allocations;

// An address that is neither null nor from the heap. A slot still equal to it was never written,
// which null could not tell from a slot that was cleared. It must not reach free.
unsigned char untouched_byte;
unsigned char *const untouched = &untouched_byte;

// A sprite record's fields but its frames.
struct Record {
    int x, y, ancho, alto, num_frames;
    bool operator==(const Record &) const = default;
};

Record record_of(const t_sprite &s) {
    return {.x = s.x, .y = s.y, .ancho = s.ancho, .alto = s.alto, .num_frames = s.num_frames};
}

// GoogleTest finds this by argument-dependent lookup and prints a record's fields, not its raw
// bytes, when a comparison fails.
void PrintTo(const Record &r, std::ostream *os) {
    *os << "at (" << r.x << ", " << r.y << "), " << r.ancho << " x " << r.alto << ", "
        << r.num_frames << " frames";
}

// A cleared record: all of its fields 0.
constexpr Record cleared{};

class Sprites : public testing::Test {
  protected:
    // The allocation record is global, so each test starts from a fresh one; watching is switched
    // on after the reset, which would otherwise clear it. TearDown drops any fail_above limit, so
    // it cannot make allocations fail in later tests.
    void SetUp() override {
        allocations() = {};
        allocations().watching = true;
    }
    void TearDown() override { allocations() = {}; }
    std::string path(const std::string &name) const { return (folder_.path() / name).string(); }
    std::string file(const std::string &name, const Bytes &content) {
        return folder_.file(name, content);
    }
    // Frame k of the base name "abc": k + 2 wide, k high, every pixel k.
    void numbered_frames(int count, int skip = 0) {
        // Frames count from 1, so the default skip of 0 leaves none out. Frame 3 is 5 wide, 3 high
        // and filled with 3, so a frame loaded into the wrong slot is recognised by its head.
        for (int k = 1; k <= count; ++k) {
            const auto n = static_cast<uint8_t>(k);
            const Bytes b =
                spr_file({.ancho = static_cast<uint8_t>(k + 2), .alto = n, .colour = n});
            if (k != skip) file("abc" + std::to_string(k) + ".spr", b);
        }
    }
    // A record full of stale values: fields that a load sets differ from these, and fields it
    // leaves alone keep them. 99 frames is more than the 15 slots, so trusting the old count would
    // run past the array.
    t_sprite loaded_before() {
        t_sprite s;
        s.x = 5;
        s.y = 6;
        s.ancho = 9;
        s.alto = 9;
        s.num_frames = 99;
        std::fill(std::begin(s.frame), std::end(s.frame), untouched);
        return s;
    }

  private:
    testing_support::TempFolder folder_;
};

TEST_F(Sprites, FrameFileGivesABlockOfItsHeadAndPixels) {
    struct Case {
        const char *name;
        Bytes file;
        Bytes block;
    };
    // Each block is the width byte, the height byte, then exactly width * height pixels: surplus
    // file bytes are dropped and absent ones read as 0. The 3 x 2 case therefore keeps 6 of its 8
    // pixels.
    const Case cases[] = {
        {"0 x 0", spr_file({.ancho = 0, .alto = 0}), {0, 0}},
        {"5 x 0", spr_file({.ancho = 5, .alto = 0}), {5, 0}},
        {"3 x 2 with two bytes over",
         spr_file({.ancho = 3, .alto = 2, .pixels = Bytes{1, 2, 3, 4, 5, 6, 7, 8}}),
         {3, 2, 1, 2, 3, 4, 5, 6}},
        {"pixels missing read as 0",
         spr_file({.ancho = 2, .alto = 2, .pixels = Bytes{9}}),
         {2, 2, 9, 0, 0, 0}},
        {"no pixels at all",
         spr_file({.ancho = 2, .alto = 2, .pixels = Bytes{}}),
         {2, 2, 0, 0, 0, 0}},
        {"height missing reads as 0", cut(spr_file({.ancho = 7}), 1), {7, 0}},
        {"empty file reads as 0 x 0", {}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Leave dirty memory of the block's size for the heap to hand out again.
        void *dirty = std::malloc(c.block.size());
        // A block that reuses this memory holds 0xCC wherever the loader neither read nor cleared,
        // so the zeros expected for missing pixels cannot come about by luck.
        std::memset(dirty, 0xCC, c.block.size());
        std::free(dirty);

        unsigned char *frame = untouched;
        ASSERT_EQ(LoadSpr(file("f.spr", c.file).c_str(), &frame), 1);
        // The allocation is exact, 2 + width * height, so 8 bytes for the 3 x 2 frame.
        EXPECT_EQ(allocations().last, c.block.size());
        EXPECT_EQ(Bytes(frame, frame + c.block.size()), c.block);
        std::free(frame);
    }
}

TEST_F(Sprites, LargestFrameIsTakenWhole) {
    unsigned char *frame = nullptr;
    ASSERT_EQ(
        LoadSpr(file("big.spr", spr_file({.ancho = 255, .alto = 255, .pixels = Bytes{1}})).c_str(),
                &frame),
        1);
    // 65027 bytes does not fit a signed 16-bit size. Only the first pixel is in the file, so the
    // last byte, index 65026, must have been cleared.
    EXPECT_EQ(allocations().last, 255u * 255u + 2u);
    EXPECT_EQ(frame[2], 1);
    EXPECT_EQ(frame[255 * 255 + 1], 0);
    std::free(frame);
}

TEST_F(Sprites, LoadSprFailures) {
    unsigned char *frame = untouched;
    EXPECT_EQ(LoadSpr(path("missing.spr").c_str(), &frame), 0);
    EXPECT_EQ(frame, untouched);

    // A 10 x 10 frame needs 102 bytes, just over the limit. Unlike a missing file, which leaves
    // the caller's pointer alone, a failed allocation sets it to null.
    allocations().fail_above = 100;
    EXPECT_EQ(LoadSpr(file("f.spr", spr_file({.ancho = 10, .alto = 10})).c_str(), &frame), -1);
    EXPECT_EQ(frame, nullptr);
    EXPECT_TRUE(allocations().live.empty());
}

TEST_F(Sprites, TwelveFramesComeFromAbc1ToAbc12) {
    numbered_frames(12);
    file("abc010.spr", spr_file({.colour = 200}));  // a leading zero is never asked for
    t_sprite s = loaded_before();
    ASSERT_EQ(LoadSprite(path("abc").c_str(), &s, 12), 1);
    // The size is the first frame's, though the others differ.
    EXPECT_EQ(record_of(s), (Record{.x = 0, .y = 0, .ancho = 3, .alto = 1, .num_frames = 12}));
    for (int k = 1; k <= 12; ++k) {
        SCOPED_TRACE(k);
        const unsigned char *frame = s.frame[k - 1];
        // Width, height and first pixel are enough to tell the frames apart; frame 1, of 3 x 1,
        // has no more than one row.
        EXPECT_EQ(Bytes(frame, frame + 3), (Bytes{uint8_t(k + 2), uint8_t(k), uint8_t(k)}));
    }
    // The thirteenth slot is beyond the count asked for and must not be written.
    EXPECT_EQ(s.frame[12], untouched);
    // The live blocks are exactly the twelve in the record, so nothing else allocated during the
    // load is left behind.
    EXPECT_EQ(allocations().live, std::set<void *>(s.frame, s.frame + 12));

    FreeSprite(&s, 12);
    EXPECT_EQ(record_of(s), cleared);
    EXPECT_TRUE(allocations().live.empty());
    for (int k = 0; k < 12; ++k) EXPECT_EQ(s.frame[k], nullptr);
}

TEST_F(Sprites, MissingFrameReleasesTheFramesBeforeIt) {
    numbered_frames(5, 3);
    t_sprite s = loaded_before();
    EXPECT_EQ(LoadSprite(path("abc").c_str(), &s, 5), 0);
    // A failed load has already reset the position and set the count, but the size stays at the
    // old 9 x 9. The count of 5 therefore does not mean that five frames are held.
    EXPECT_EQ(record_of(s), (Record{.x = 0, .y = 0, .ancho = 9, .alto = 9, .num_frames = 5}));
    EXPECT_TRUE(allocations().live.empty());
    EXPECT_EQ(s.frame[0], nullptr);
    EXPECT_EQ(s.frame[1], nullptr);
    // Released slots become null, while the slot of the missing file was never written.
    EXPECT_EQ(s.frame[2], untouched);
}

TEST_F(Sprites, FrameWithoutMemoryReleasesTheFramesBeforeIt) {
    file("m1.spr", spr_file({.colour = 4}));
    // 100 * 100 + 2 = 10002 bytes is over the limit of 1000, while the other two frames are small
    // enough. The third file exists, so its untouched slot shows that loading stopped at the
    // second.
    file("m2.spr", spr_file({.ancho = 100, .alto = 100, .pixels = Bytes{}}));
    file("m3.spr", spr_file({.colour = 4}));
    allocations().fail_above = 1000;
    t_sprite s = loaded_before();
    EXPECT_EQ(LoadSprite(path("m").c_str(), &s, 3), -1);
    EXPECT_EQ(s.frame[1], nullptr);
    EXPECT_EQ(s.frame[2], untouched);
    EXPECT_TRUE(allocations().live.empty());
}

TEST_F(Sprites, CountAbove15UsesTheFifteenSlots) {
    numbered_frames(15);  // no abc16.spr: asking for it would fail the load
    // The bytes after the record catch writes past its last slot, both when loading and when
    // freeing with a count of 200.
    struct {
        t_sprite s;
        unsigned char after[64];
    } guarded;
    std::memset(guarded.after, 0x5A, sizeof guarded.after);
    guarded.s = loaded_before();
    ASSERT_EQ(LoadSprite(path("abc").c_str(), &guarded.s, 200), 1);
    EXPECT_EQ(guarded.s.num_frames, 15);
    EXPECT_EQ(allocations().live.size(), 15u);
    // The same oversized count must be cut to 15 here too, or the call would free whatever follows
    // the slots.
    FreeSprite(&guarded.s, 200);
    EXPECT_TRUE(allocations().live.empty());
    EXPECT_TRUE(std::all_of(std::begin(guarded.after), std::end(guarded.after),
                            [](unsigned char b) { return b == 0x5A; }));
}

TEST_F(Sprites, NoFramesLoadsNothingAndReadsEmpty) {
    t_sprite s = loaded_before();
    // A count of 0 succeeds without looking for a file, and here the size is cleared as well,
    // unlike after a failed load.
    EXPECT_EQ(LoadSprite(path("none").c_str(), &s, 0), 1);
    EXPECT_EQ(record_of(s), cleared);
    EXPECT_TRUE(allocations().live.empty());
}

TEST_F(Sprites, FreeSpriteOfNoFramesClearsTheRecordOnly) {
    numbered_frames(2);
    t_sprite s = loaded_before();
    ASSERT_EQ(LoadSprite(path("abc").c_str(), &s, 2), 1);
    s.x = 40;
    // The fields are cleared but the frame pointers stay, so the two blocks remain live and the
    // later call with the right count can still release them.
    FreeSprite(&s, 0);
    EXPECT_EQ(record_of(s), cleared);
    EXPECT_EQ(allocations().live.size(), 2u);
    FreeSprite(&s, 2);
    EXPECT_TRUE(allocations().live.empty());
}

TEST_F(Sprites, LongBaseNameIsComposedWhole) {
    std::string base = path("");
    // Each "./" names the same folder, so 2000 characters are added without changing which file is
    // meant. A fixed buffer for the composed name would overflow or cut it.
    for (int i = 0; i < 1000; ++i) base += "./";
    base += "abc";
    numbered_frames(1);
    t_sprite s = loaded_before();
    ASSERT_EQ(LoadSprite(base.c_str(), &s, 1), 1);
    EXPECT_EQ(s.ancho, 3);
    FreeSprite(&s, 1);
}

// Differs from 0 and from the colours 7 and 9 drawn below, so both a wrongly drawn transparent
// pixel and a right one show up as a change.
constexpr uint8_t paper = 5;
using testing_support::GuardedPage;

// The page offsets of `page` that are no longer paper.
std::set<int> changed(const GuardedPage &page) {
    std::set<int> s;
    for (int o = 0; o < 64000; ++o) {
        if (page.data()[o] != paper) s.insert(o);
    }
    return s;
}

TEST(PutSprite, ColourZeroIsTransparent) {
    GuardedPage p(paper);
    // Only the diagonal is opaque: (10, 20) at offset 6410 and (11, 21) at 6731.
    const Bytes frame = spr_file({.ancho = 2, .alto = 2, .pixels = Bytes{7, 0, 0, 7}});
    PutSprite(10, 20, frame.data(), p.data());
    EXPECT_EQ(changed(p), (std::set<int>{20 * 320 + 10, 21 * 320 + 11}));
    EXPECT_EQ(p.data()[21 * 320 + 11], 7);

    GuardedPage q(paper);
    const Bytes clear = spr_file({.ancho = 3, .alto = 3, .colour = 0});
    PutSprite(10, 20, clear.data(), q.data());
    EXPECT_TRUE(changed(q).empty());
}

TEST(PutSprite, WrapsWithinThePageAndWritesNothingOutsideIt) {
    struct Case {
        int x, y, size;
    };
    const Case cases[] = {
        {310, 195, 20},  {-15, -15, 20},      {0, 199, 255},         {300, -5, 30},
        {100, 100, 255}, {32767, 32767, 255}, {-32768, -32768, 255}, {-32768, 100, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " size " << c.size);
        const auto size = static_cast<uint8_t>(c.size);
        const Bytes frame = spr_file({.ancho = size, .alto = size, .colour = 9});
        GuardedPage p(paper);
        PutSprite(c.x, c.y, frame.data(), p.data());
        std::set<int> expected;
        for (int r = 0; r < c.size; ++r) {
            for (int col = 0; col < c.size; ++col) {
                // The same offset rule as for single pixels, worked out in int. With the sprite at
                // (-15, -15), its row 16 is page row 1 and begins at 320 - 15 = 305, at the end of
                // page row 0, while its rows 0 to 14 fall before the page and are dropped.
                int o = (c.y + r) * 320 + c.x + col;
                if (o >= 0 && o < 64000) expected.insert(o);
            }
        }
        EXPECT_EQ(changed(p), expected);
        EXPECT_TRUE(p.guards_intact());
    }
}

}  // namespace

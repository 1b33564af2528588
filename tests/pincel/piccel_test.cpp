// PIC and cel loaders: results, what each result leaves in the caller's buffers, and the
// cel block for short files and for sizes the heap cannot give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "pincel.h"
#include "support/failing_allocator.h"
#include "support/files.h"
#include "support/references.h"
#include "support/scratch.h"

namespace {

using namespace testing_support::files;
using testing_support::allocations;

// A buffer that still holds just its fill value counts as not written. Both values are non-zero,
// so a loader that clears a buffer before it fails is noticed as well as one that copies into it.
constexpr int8_t untouched_colour = 0x55;
constexpr uint8_t untouched_pixel = 0xAA;

// Because 37 is odd, 256 consecutive bytes are all different, and a copy that starts one byte off
// no longer matches. The seed sets the first byte: seed 5 gives 5, 42, 79 and so on, modulo 256.
Bytes pattern(size_t n, int seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 37 + seed);
    return b;
}

// A cel file whose head holds anything in the fields the loader does not examine.
Bytes cel(CelFile f) {
    // The parameter is a copy, so these values replace whatever the caller put in the same fields
    // and leave the caller's object alone. Width, height, magic number, palette and pixels pass
    // through as given.
    f.horiz = 0x2F1A;
    f.vert = 0x4E37;
    f.bpp = 0x5C;
    f.compresion = 0x81;
    f.size = -0x3A5B6C7D;
    f.reservado = 0xA6;
    return cel_file(f);
}

Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives each test freshly filled buffers and a folder for its input files. Tests that loop over
// cases call reset() again for each case, because a successful load would otherwise leave its
// bytes behind for the next check.
class PicCel : public testing::Test {
  protected:
    void SetUp() override { reset(); }
    void reset() {
        std::memset(paleta, untouched_colour, sizeof paleta);
        page.assign(64000, untouched_pixel);
        // SIZE_MAX lifts the allocation limit, so no request can be above it.
        allocations().fail_above = SIZE_MAX;
    }
    // The limit lives outside the fixture, so a low one would carry over to the next test.
    // TearDown runs even when a failed ASSERT leaves the test body early.
    void TearDown() override { allocations().fail_above = SIZE_MAX; }
    std::string file(const Bytes &content) {
        // The counter gives f0, f1 and so on, so files made within one test do not overwrite each
        // other.
        return folder_.file("f" + std::to_string(files_++), content);
    }
    std::string missing() const { return (folder_.path() / "missing").string(); }
    bool palette_untouched() const {
        for (int8_t c : paleta) {
            if (c != untouched_colour) return false;
        }
        return true;
    }
    bool page_untouched() const { return page == Bytes(64000, untouched_pixel); }

    t_paleta paleta;
    Bytes page;
    // A non-null address that no loader could return as a new block. Comparing with it tells a
    // pointer left alone from one set to null or to a real block; nothing is meant to be read
    // through it.
    t_imagen *const sentinel = reinterpret_cast<t_imagen *>(&files_);

  private:
    testing_support::TempFolder folder_;
    int files_ = 0;
};

using PicLoader = int16_t (*)(const char *, int8_t *, unsigned char *);

// The lengths are sums of the parts: 768 palette bytes and 64000 pixels make 64768, and a head of
// 32 bytes makes 64800.
TEST_F(PicCel, PicLoadersTakeOnlyFilesOfTheirExactLength) {
    struct Case {
        const char *name;
        PicLoader load;
        size_t length;
        int16_t result;
    };
    // The cases that are 65536 over catch a length kept in 16 bits: 64800 + 65536 = 130336, whose
    // low 16 bits are 64800 again.
    const Case cases[] = {
        {"LoadPicHead exact", LoadPicHead, 64800, 1},
        {"LoadPicHead one short", LoadPicHead, 64799, -1},
        {"LoadPicHead one over", LoadPicHead, 64801, -1},
        {"LoadPicHead given a PIC without head", LoadPicHead, 64768, -1},
        {"LoadPicHead 65536 over", LoadPicHead, 64800 + 65536, -1},
        {"LoadPicHead empty", LoadPicHead, 0, -1},
        {"LoadPic exact", LoadPic, 64768, 1},
        {"LoadPic one short", LoadPic, 64767, -1},
        {"LoadPic one over", LoadPic, 64769, -1},
        {"LoadPic given a PIC with head", LoadPic, 64800, -1},
        {"LoadPic 65536 over", LoadPic, 64768 + 65536, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        EXPECT_EQ(c.load(file(pic_file({.length = c.length})).c_str(), paleta, page.data()),
                  c.result);
        // Both buffers must change on success and stay whole on failure, so a loader has to settle
        // the length before it writes to either.
        EXPECT_EQ(palette_untouched(), c.result != 1);
        EXPECT_EQ(page_untouched(), c.result != 1);
    }
}

TEST_F(PicCel, PicOfExactLengthIsCopiedWhateverItHolds) {
    // Every byte value occurs, so palette bytes above 63 are among them.
    for (bool with_head : {true, false}) {
        SCOPED_TRACE(with_head ? "LoadPicHead" : "LoadPic");
        const Bytes content = pic_file({.with_head = with_head,
                                        .head = pattern(32, 5),
                                        .palette = pattern(768, 11),
                                        .pixels = pattern(64000, 12)});
        std::string name = file(content);
        int16_t r = with_head ? LoadPicHead(name.c_str(), paleta, page.data())
                              : LoadPic(name.c_str(), paleta, page.data());
        ASSERT_EQ(r, 1);
        const auto want =
            testing_support::read_pic_reference(content.data(), content.size(), with_head);
        // The palette is compared as signed bytes, so a file byte of 200 appears on both sides as
        // -56.
        EXPECT_EQ(std::vector<int8_t>(paleta, paleta + 768), want.palette);
        EXPECT_EQ(page, want.page);
    }
}

// Zero is kept for a file that cannot be opened; an existing file of the wrong kind gives a
// negative result instead.
TEST_F(PicCel, MissingFileGivesZeroAndTouchesNothing) {
    t_imagen *block = sentinel;
    EXPECT_EQ(LoadPicHead(missing().c_str(), paleta, page.data()), 0);
    EXPECT_EQ(LoadPic(missing().c_str(), paleta, page.data()), 0);
    EXPECT_EQ(LoadCel(missing().c_str(), paleta, &block), 0);
    EXPECT_EQ(block, sentinel);
    EXPECT_TRUE(palette_untouched());
    EXPECT_TRUE(page_untouched());
}

TEST_F(PicCel, CelWithoutItsMagicNumberGivesMinusTwo) {
    // The third case keeps one byte, half of the magic number, and the last is an empty file. Both
    // exist and can be opened, so they give -2 and not 0.
    const Bytes cases[] = {
        cel({.width = 2, .height = 2, .magic = 0x1991}),  // the magic number byte-swapped
        Bytes{'P', 'K', 3, 4} + Bytes(1000, 0),
        cut(cel({}), 1),
        Bytes{},
    };
    for (const Bytes &content : cases) {
        SCOPED_TRACE(content.size());
        t_imagen *block = sentinel;
        EXPECT_EQ(LoadCel(file(content).c_str(), paleta, &block), -2);
        EXPECT_EQ(block, sentinel);
        EXPECT_TRUE(palette_untouched());
    }
}

TEST_F(PicCel, FullScreenCelGivesAHeadAnd64000Pixels) {
    Bytes pal = pattern(768, 1);
    Bytes pixels = pattern(64000, 2);
    t_imagen *block = sentinel;
    // The 99 bytes after the pixels must be ignored: width times height decides how much is read,
    // not the file's length.
    const Bytes content =
        cel({.width = 320, .height = 200, .palette = pal, .pixels = pixels + Bytes(99, 1)});
    ASSERT_EQ(LoadCel(file(content).c_str(), paleta, &block), 1);
    ASSERT_NE(block, sentinel);
    EXPECT_EQ(allocations().last, 4u + 64000u);
    // The block starts with width and height, low byte first: 320 is 0x0140, stored as 40 01, and
    // 200 is 0x00C8, stored as C8 00.
    EXPECT_EQ(Bytes(block, block + 4), (Bytes{0x40, 0x01, 0xC8, 0x00}));
    EXPECT_EQ(Bytes(block + 4, block + 4 + 64000), pixels);
    EXPECT_EQ(0, std::memcmp(paleta, pal.data(), 768));
    // The block belongs to the caller, who releases it with free.
    std::free(block);
}

TEST_F(PicCel, ShortCelStillLoadsWithTheMissingPixelsZero) {
    struct Case {
        const char *name;
        Bytes content;
        Bytes block;  // head and pixels
        bool palette_read;
    };
    // Missing head bytes count as zero too. Cut after three bytes, a width of 5 keeps its low byte
    // and the height becomes 0, so the block is the four head bytes with no pixels.
    const Case cases[] = {
        {"no pixels", cel({.width = 4, .height = 3, .palette = Bytes(768, 9), .pixels = Bytes{}}),
         Bytes{4, 0, 3, 0} + Bytes(12, 0), true},
        {"five of twelve pixels",
         cel({.width = 4, .height = 3, .palette = Bytes(768, 9), .pixels = Bytes{1, 2, 3, 4, 5}}),
         Bytes{4, 0, 3, 0, 1, 2, 3, 4, 5} + Bytes(7, 0), true},
        {"head only", cut(cel({.width = 4, .height = 3}), 32), Bytes{4, 0, 3, 0} + Bytes(12, 0),
         false},
        {"no width", cel({.width = 0, .height = 7, .palette = Bytes(768, 9)}), Bytes{0, 0, 7, 0},
         true},
        {"head cut inside the width", cut(cel({.width = 5}), 3), Bytes{5, 0, 0, 0}, false},
        {"nothing after the magic number", cut(cel({}), 2), Bytes{0, 0, 0, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Leave dirty memory of the block's size for the heap to hand out again.
        void *dirty = std::malloc(c.block.size());
        // The fill is non-zero so that pixels the loader forgot to clear would show up as 0xCC.
        std::memset(dirty, 0xCC, c.block.size());
        std::free(dirty);

        t_imagen *block = sentinel;
        ASSERT_EQ(LoadCel(file(c.content).c_str(), paleta, &block), 1);
        EXPECT_EQ(allocations().last, c.block.size());
        EXPECT_EQ(Bytes(block, block + c.block.size()), c.block);
        if (c.palette_read) {
            // The first and last entries stand for the whole palette, which the file fills with 9.
            EXPECT_EQ(paleta[0], 9);
            EXPECT_EQ(paleta[767], 9);
        } else {
            EXPECT_TRUE(palette_untouched());
        }
        std::free(block);
    }
}

TEST_F(PicCel, CelWhoseBlockCannotBeHadGivesMinusOne) {
    struct Case {
        uint16_t w, h;
        size_t limit;
    };
    // The largest cel asks for all of its 4 + 65535 * 65535 bytes, not a 16- or 32-bit
    // remainder of them.
    const Case cases[] = {{65535, 65535, size_t{1} << 30}, {1, 1, 4}, {320, 200, 64003}};
    // The last two limits are one byte short of the need: 1x1 asks for 5 bytes against 4, and
    // 320x200 asks for 64004 against 64003.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        reset();
        allocations().fail_above = c.limit;
        t_imagen *block = sentinel;
        const Bytes content =
            cel({.width = c.w, .height = c.h, .palette = Bytes(768, 9), .pixels = Bytes{}});
        EXPECT_EQ(LoadCel(file(content).c_str(), paleta, &block), -1);
        // Widening to size_t before multiplying matters: two uint16_t operands are promoted to
        // int, which 65535 * 65535 overflows.
        EXPECT_EQ(allocations().last, 4 + size_t{c.w} * c.h);
        // Unlike the results 0 and -2, this failure replaces the caller's pointer, with null. The
        // palette stays untouched although the file holds one, so callers keep their old colours.
        EXPECT_EQ(block, nullptr);
        EXPECT_TRUE(palette_untouched());
    }
}

TEST_F(PicCel, DecodersReadStreamsInMemory) {
    Bytes pic =
        pic_file({.with_head = false, .palette = pattern(768, 4), .pixels = pattern(64000, 5)});
    // The stream reads straight from the vector's memory, so the vector must stay alive and
    // unresized until fclose.
    FILE *f = fmemopen(pic.data(), pic.size(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(pincel::decode_pic(f, false, paleta, page.data()), 1);
    // The decoders leave the stream open; whoever opened it closes it.
    std::fclose(f);
    EXPECT_EQ(page, testing_support::read_pic_reference(pic.data(), pic.size(), false).page);

    Bytes cel_bytes =
        cel({.width = 2, .height = 1, .palette = Bytes(768, 9), .pixels = Bytes{7, 8}});
    f = fmemopen(cel_bytes.data(), cel_bytes.size(), "rb");
    ASSERT_NE(f, nullptr);
    t_imagen *block = sentinel;
    EXPECT_EQ(pincel::decode_cel(f, paleta, &block), 1);
    std::fclose(f);
    EXPECT_EQ(Bytes(block, block + 6), (Bytes{2, 0, 1, 0, 7, 8}));
    std::free(block);
}

}  // namespace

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
#include "support/scratch.h"

namespace {

size_t calloc_limit = SIZE_MAX;  // larger requests fail, as on a machine that is short
size_t last_calloc = 0;          // bytes asked for by the latest call

}  // namespace

// Linked with --wrap=calloc, so the library's blocks come through here.
extern "C" void *__real_calloc(size_t n, size_t size);
extern "C" void *__wrap_calloc(size_t n, size_t size) {
    last_calloc = n * size;
    if (last_calloc > calloc_limit) return nullptr;
    return __real_calloc(n, size);
}

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int8_t untouched_colour = 0x55;
constexpr uint8_t untouched_pixel = 0xAA;

Bytes pattern(size_t n, int seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 37 + seed);
    return b;
}

Bytes cel_head(uint16_t w, uint16_t h) {
    Bytes b = pattern(32, 3);  // Horiz, Vert, BPP, Compresion, Size and the rest: anything
    b[0] = 0x19;
    b[1] = 0x91;
    b[2] = w & 0xFF;
    b[3] = w >> 8;
    b[4] = h & 0xFF;
    b[5] = h >> 8;
    return b;
}

Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class PicCel : public testing::Test {
  protected:
    void SetUp() override { reset(); }
    void reset() {
        std::memset(paleta, untouched_colour, sizeof paleta);
        page.assign(64000, untouched_pixel);
        calloc_limit = SIZE_MAX;
    }
    void TearDown() override { calloc_limit = SIZE_MAX; }
    std::string file(const Bytes &content) {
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
    t_imagen *const sentinel = reinterpret_cast<t_imagen *>(&files_);

  private:
    testing_support::TempFolder folder_;
    int files_ = 0;
};

using PicLoader = int16_t (*)(const char *, int8_t *, unsigned char *);

TEST_F(PicCel, PicLoadersTakeOnlyFilesOfTheirExactLength) {
    struct Case {
        const char *name;
        PicLoader load;
        size_t length;
        int16_t result;
    };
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
        EXPECT_EQ(c.load(file(Bytes(c.length, 7)).c_str(), paleta, page.data()), c.result);
        EXPECT_EQ(palette_untouched(), c.result != 1);
        EXPECT_EQ(page_untouched(), c.result != 1);
    }
}

TEST_F(PicCel, PicOfExactLengthIsCopiedWhateverItHolds) {
    // Every byte value occurs, so palette bytes above 63 are among them.
    Bytes body = pattern(64768, 11);
    for (bool with_head : {true, false}) {
        SCOPED_TRACE(with_head ? "LoadPicHead" : "LoadPic");
        Bytes content = with_head ? pattern(32, 5) + body : body;
        std::string name = file(content);
        int16_t r = with_head ? LoadPicHead(name.c_str(), paleta, page.data())
                              : LoadPic(name.c_str(), paleta, page.data());
        ASSERT_EQ(r, 1);
        EXPECT_EQ(0, std::memcmp(paleta, body.data(), 768));
        EXPECT_EQ(page, Bytes(body.begin() + 768, body.end()));
    }
}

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
    const Bytes cases[] = {
        Bytes{0x91, 0x19} + Bytes(30 + 768 + 4, 1),  // the magic number byte-swapped
        Bytes{'P', 'K', 3, 4} + Bytes(1000, 0),
        Bytes{0x19},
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
    ASSERT_EQ(
        LoadCel(file(cel_head(320, 200) + pal + pixels + Bytes(99, 1)).c_str(), paleta, &block), 1);
    ASSERT_NE(block, sentinel);
    EXPECT_EQ(last_calloc, 4u + 64000u);
    EXPECT_EQ(Bytes(block, block + 4), (Bytes{0x40, 0x01, 0xC8, 0x00}));
    EXPECT_EQ(Bytes(block + 4, block + 4 + 64000), pixels);
    EXPECT_EQ(0, std::memcmp(paleta, pal.data(), 768));
    std::free(block);
}

TEST_F(PicCel, ShortCelStillLoadsWithTheMissingPixelsZero) {
    struct Case {
        const char *name;
        Bytes content;
        Bytes block;  // head and pixels
        bool palette_read;
    };
    const Case cases[] = {
        {"no pixels", cel_head(4, 3) + Bytes(768, 9), Bytes{4, 0, 3, 0} + Bytes(12, 0), true},
        {"five of twelve pixels", cel_head(4, 3) + Bytes(768, 9) + Bytes{1, 2, 3, 4, 5},
         Bytes{4, 0, 3, 0, 1, 2, 3, 4, 5} + Bytes(7, 0), true},
        {"head only", cel_head(4, 3), Bytes{4, 0, 3, 0} + Bytes(12, 0), false},
        {"no width", cel_head(0, 7) + Bytes(768, 9), Bytes{0, 0, 7, 0}, true},
        {"head cut inside the width", Bytes{0x19, 0x91, 0x05}, Bytes{5, 0, 0, 0}, false},
        {"nothing after the magic number", Bytes{0x19, 0x91}, Bytes{0, 0, 0, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Leave dirty memory of the block's size for the heap to hand out again.
        void *dirty = std::malloc(c.block.size());
        std::memset(dirty, 0xCC, c.block.size());
        std::free(dirty);

        t_imagen *block = sentinel;
        ASSERT_EQ(LoadCel(file(c.content).c_str(), paleta, &block), 1);
        EXPECT_EQ(last_calloc, c.block.size());
        EXPECT_EQ(Bytes(block, block + c.block.size()), c.block);
        if (c.palette_read) {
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
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        reset();
        calloc_limit = c.limit;
        t_imagen *block = sentinel;
        EXPECT_EQ(LoadCel(file(cel_head(c.w, c.h) + Bytes(768, 9)).c_str(), paleta, &block), -1);
        EXPECT_EQ(last_calloc, 4 + size_t{c.w} * c.h);
        EXPECT_EQ(block, nullptr);
        EXPECT_TRUE(palette_untouched());
    }
}

TEST_F(PicCel, DecodersReadStreamsInMemory) {
    Bytes pic = pattern(64768, 4);
    FILE *f = fmemopen(pic.data(), pic.size(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(pincel::decode_pic(f, false, paleta, page.data()), 1);
    std::fclose(f);
    EXPECT_EQ(page, Bytes(pic.begin() + 768, pic.end()));

    Bytes cel = cel_head(2, 1) + Bytes(768, 9) + Bytes{7, 8};
    f = fmemopen(cel.data(), cel.size(), "rb");
    ASSERT_NE(f, nullptr);
    t_imagen *block = sentinel;
    EXPECT_EQ(pincel::decode_cel(f, paleta, &block), 1);
    std::fclose(f);
    EXPECT_EQ(Bytes(block, block + 6), (Bytes{2, 0, 1, 0, 7, 8}));
    std::free(block);
}

}  // namespace

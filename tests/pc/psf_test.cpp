// The console font reader that the build's font comes from: whole fonts read, and every
// damaged one refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "psf.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A font file: the header, then `glyph_bytes` bytes counting up.
Bytes file(uint8_t mode, uint8_t height, size_t glyph_bytes) {
    Bytes f{0x36, 0x04, mode, height};
    for (size_t i = 0; i < glyph_bytes; ++i) f.push_back(static_cast<uint8_t>(i));
    return f;
}

Bytes with_byte(Bytes b, size_t at, uint8_t value) {
    b[at] = value;
    return b;
}

TEST(Psf, ReadsEachGlyphWhereTheHeaderPutsIt) {
    struct Case {
        uint8_t mode, height;
        int count;
    };
    for (Case c : {Case{0, 8, 256}, Case{2, 8, 256}, Case{1, 16, 512}, Case{3, 14, 512}}) {
        size_t bytes = static_cast<size_t>(c.count) * c.height;
        // A Unicode table may follow the glyphs; it is not the reader's.
        auto font = pc::read_psf(file(c.mode, c.height, bytes + 100));
        ASSERT_TRUE(font) << int(c.mode);
        EXPECT_EQ(font->count, c.count);
        EXPECT_EQ(font->height, c.height);
        EXPECT_EQ(font->glyphs.size(), bytes);
        auto last = font->glyph(c.count - 1);
        ASSERT_EQ(last.size(), c.height);
        EXPECT_EQ(last[0], static_cast<uint8_t>((c.count - 1) * c.height));
    }
}

TEST(Psf, RefusesWhatIsNotAWholeFont) {
    struct Case {
        std::string defect;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"short header", {0x36, 0x04, 0}},
        {"wrong magic", with_byte(file(0, 8, 2048), 1, 0x05)},
        {"PSF version 2", {0x72, 0xB5, 0x4A, 0x86, 0, 0, 0, 0}},
        {"no rows", file(0, 0, 2048)},
        {"one byte short", file(0, 8, 2047)},
        {"512 glyphs said, 256 there", file(1, 8, 2048)},
        {"header only", file(0, 8, 0)},
    };
    for (const Case &c : cases) EXPECT_FALSE(pc::read_psf(c.bytes)) << c.defect;
}

}  // namespace

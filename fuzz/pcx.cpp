// PCX pictures, onto a page at many positions and into image blocks, by each decoder this
// machine has (the portable one and the vector one).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "checks.h"
#include "harness.h"
#include "internal.h"
#include "pincel.h"
#include "support/pcx_reference.h"

namespace pincel_fuzz {
namespace {

// Pages start out with this byte rather than 0, so a loader that clears the page or writes zeros
// beyond the picture is noticed.
constexpr uint8_t fill = 0x5A;

struct Position {
    int16_t x, y;
};

// Corners, wraps and both 16-bit limits, on and off the page.
constexpr Position positions[] = {
    {-1, -1},       {1, 1},          {319, 199},      {-319, -199}, {160, 100},
    {0, 199},       {0, -199},       {300, 0},        {-300, 50},   {-32768, -32768},
    {32767, 32767}, {-32768, 32767}, {32767, -32768}, {0, -32768},  {-32768, 0},
};

using testing_support::PcxReading;
using testing_support::read_pcx_reference;

// The picture as LoadPcx decodes it at (0, 0), where every pixel fits on the page.
struct Reference {
    // The number LoadPcx returned; page and pal hold a decoded picture only when it is 1, and
    // otherwise keep their starting bytes.
    int16_t result;
    GuardedPage page{fill};
    GuardedPalette pal;
};

// LoadPcx is first held to the independent reading in pic. Once that passes, the result can stand
// in as the expected picture for other positions and for CargaPcx.
Reference decode_at_origin(const char *target, const char *path, const PcxReading &pic) {
    Reference ref;
    const GuardedPage page_before = ref.page;
    const GuardedPalette pal_before = ref.pal;
    int fds = open_descriptors();
    ref.result = LoadPcx(path, 0, 0, ref.pal.palette(), ref.page.data());
    require(open_descriptors() == fds, target, "the file is closed");
    require(ref.page.guards_intact(), target, "nothing is written outside the page");
    require(ref.pal.guards_intact(), target, "nothing is written outside the palette");
    require(ref.result == pic.result, target, "the result follows the header");
    if (ref.result != 1) {
        require(std::memcmp(ref.page.data(), page_before.data(), page_bytes) == 0, target,
                "the page is unchanged on failure");
        require(std::memcmp(ref.pal.bytes(), pal_before.bytes(), palette_bytes) == 0, target,
                "the palette is unchanged on failure");
        return ref;
    }
    GuardedPage expected(fill);
    // Rows are packed ancho bytes apart in pic.pixels but 320 apart on the page: with ancho 100,
    // row 2 is copied from offset 200 to offset 640. A width of 0 skips the loop.
    for (int row = 0; pic.ancho > 0 && row < pic.alto; ++row) {
        std::memcpy(expected.data() + row * 320, pic.pixels.data() + row * pic.ancho, pic.ancho);
    }
    require(std::memcmp(ref.page.data(), expected.data(), page_bytes) == 0, target,
            "the page holds the picture as the format describes it, and nothing else");
    require(std::memcmp(ref.pal.bytes(), pic.palette.data(), palette_bytes) == 0, target,
            "the palette is the file's, shifted to 6 bits, 255 where the file ran out");
    return ref;
}

// At (x, y) each pixel goes to (y + row) * 320 + x + column when that lies on the page.
void check_position(const char *path, const PcxReading &pic, const Reference &ref, Position at,
                    GuardedPage &page, std::vector<uint8_t> &expected) {
    const char *target = "LoadPcx";
    // The caller reuses page and expected for each position, so both start again from the fill
    // here; otherwise pixels from the previous position would remain.
    page.fill(fill);
    GuardedPalette pal;
    std::memcpy(expected.data(), page.data(), page_bytes);
    if (ref.result == 1) {
        for (int32_t row = 0; row < pic.alto; ++row) {
            for (int32_t col = 0; col < pic.ancho; ++col) {
                int32_t o = (at.y + row) * 320 + at.x + col;
                if (o >= 0 && o < 64000) expected[o] = ref.page.data()[row * 320 + col];
            }
        }
    }
    int fds = open_descriptors();
    int16_t r = LoadPcx(path, at.x, at.y, pal.palette(), page.data());
    require(open_descriptors() == fds, target, "the file is closed");
    require(r == ref.result, target, "the position does not change the result");
    require(page.guards_intact(), target, "nothing is written outside the page");
    require(pal.guards_intact(), target, "nothing is written outside the palette");
    require(std::memcmp(page.data(), expected.data(), page_bytes) == 0, target,
            "exactly the picture's pixels that fall on the page are written");
    // A new palette has the same starting bytes as pal had before the call, so it serves as the
    // expected value when loading fails.
    const GuardedPalette untouched;
    const uint8_t *want = ref.result == 1 ? ref.pal.bytes() : untouched.bytes();
    require(std::memcmp(pal.bytes(), want, palette_bytes) == 0, target,
            "the palette does not depend on the position");
}

// Runs `check` with each decoder, the loaders' own choice last, so that it stays chosen.
template <class Check>
void with_each_decoder(Check check) {
    // The choice made by use_pcx_decoder outlasts the call, so the check runs straight after it; a
    // decoder that is refused is skipped.
    for (pincel::PcxDecoder decoder : {pincel::PcxDecoder::portable, pincel::PcxDecoder::vectors}) {
        if (pincel::use_pcx_decoder(decoder)) check();
    }
}

void check_load_pcx_once(const uint8_t *data, size_t size) {
    MemFile file(data, size);
    const PcxReading pic = read_pcx_reference(data, size);
    // The origin decode must come first, as its page and palette are what the checks at the other
    // positions compare against.
    Reference ref = decode_at_origin("LoadPcx", file.path(), pic);

    GuardedPage page;
    std::vector<uint8_t> expected(page_bytes);
    for (Position at : positions) check_position(file.path(), pic, ref, at, page, expected);
    // The bytes after the palette are never read, so the input's last four may pick one more.
    if (size >= 4) {
        // The last four bytes are x and then y, little-endian and signed: FF FF 00 80 gives x = -1
        // and y = -32768. The size test above keeps size - 4 from wrapping.
        Position tail{static_cast<int16_t>(le16(data, size, size - 4)),
                      static_cast<int16_t>(le16(data, size, size - 2))};
        check_position(file.path(), pic, ref, tail, page, expected);
    }
}

void check_carga_pcx_once(const uint8_t *data, size_t size) {
    const char *target = "CargaPcx";
    MemFile file(data, size);
    const PcxReading pic = read_pcx_reference(data, size);

    // Its address marks a pointer the loader has not set. It can be told apart from both null and
    // an allocated block.
    static t_imagen untouched;
    t_imagen *block = &untouched;
    GuardedPalette pal;
    const GuardedPalette pal_before = pal;
    int fds = open_descriptors();
    int16_t r = CargaPcx(file.path(), pal.palette(), &block);
    require(open_descriptors() == fds, target, "the file is closed");
    require(pal.guards_intact(), target, "nothing is written outside the palette");

    // -3 is accepted only where the reference expects success; a file with a bad header must still
    // give the reference's own code.
    require(r == pic.result || (r == -3 && pic.result == 1), target,
            "the result follows the header");
    // There is nothing to free on this path, since block is either null or the address of the
    // static marker.
    if (r != 1) {
        require(block == (r == -3 ? nullptr : &untouched), target,
                "*where is null after -3 and untouched after -1 and -2");
        require(std::memcmp(pal.bytes(), pal_before.bytes(), palette_bytes) == 0, target,
                "the palette is unchanged on failure");
        return;
    }
    require(block != nullptr && block != &untouched, target, "success hands over a block");
    // The head is two little-endian 16-bit numbers, the width at 0 and the height at 2; the pixels
    // start at byte 4.
    require(le16(block, 4, 0) == pic.ancho && le16(block, 4, 2) == pic.alto, target,
            "the block's head holds the header's width and height");

    // Every byte of the block is read, so a block shorter than its head is caught.
    Reference ref = decode_at_origin(target, file.path(), pic);
    require(ref.result == 1, target, "LoadPcx agrees on the result");
    // The block packs its rows ancho bytes apart while the page keeps them 320 apart, so each row
    // is compared separately.
    for (int32_t row = 0; row < pic.alto; ++row) {
        require(
            std::memcmp(block + 4 + row * pic.ancho, ref.page.data() + row * 320, pic.ancho) == 0,
            target, "the block's pixels are the picture LoadPcx decodes");
    }
    require(std::memcmp(pal.bytes(), ref.pal.bytes(), palette_bytes) == 0, target,
            "the palette is the one LoadPcx reads");
    // The caller owns the block after success and releases it with free; without this each input
    // would leak one.
    std::free(block);
}

}  // namespace

void check_load_pcx(const uint8_t *data, size_t size) {
    with_each_decoder([&] { check_load_pcx_once(data, size); });
}

void check_carga_pcx(const uint8_t *data, size_t size) {
    with_each_decoder([&] { check_carga_pcx_once(data, size); });
}

}  // namespace pincel_fuzz

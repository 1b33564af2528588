// Autodesk Animator cel files: any size the header states, into an image block.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "checks.h"
#include "harness.h"
#include "pincel.h"
#include "support/references.h"

namespace pincel_fuzz {
namespace {

using testing_support::CelReading;

// Blocks up to this many pixels are checked whole; of larger ones (a cel may ask for
// 65535 x 65535) the ends and the part the file supplies.
constexpr uint64_t whole_check_limit = 1 << 20;
constexpr uint64_t end_check_bytes = 1 << 16;
// Blocks up to four pages are drawn: larger than the page, yet quick.
constexpr uint64_t drawing_limit = 4 * 64000;

bool pixels_agree(const t_imagen *px, const CelReading &want, uint64_t from, uint64_t to) {
    for (uint64_t i = from; i < to; ++i) {
        if (px[i] != want.pixel(i)) return false;
    }
    return true;
}

void check_block(const t_imagen *block, const CelReading &want) {
    const t_imagen *px = block + 4;
    const uint64_t n = want.count();
    const uint64_t front = std::min(n, want.pixels.size() + end_check_bytes);
    require(n <= whole_check_limit ? pixels_agree(px, want, 0, n)
                                   : pixels_agree(px, want, 0, front) &&
                                         pixels_agree(px, want, n - end_check_bytes, n),
            "LoadCel", "the block holds the file's pixels unchanged, and 0 for those it lacks");
}

// A block of any head is drawn without a write outside the page.
void check_drawing(const t_imagen *block) {
    GuardedPage page;
    PutImageCenter(block, page.data());
    PutImage(-1, -1, block, page.data());
    require(page.guards_intact(), "LoadCel", "its block draws inside the page");
}

}  // namespace

void check_load_cel(const uint8_t *data, size_t size) {
    const char *target = "LoadCel";
    MemFile file(data, size);
    const CelReading want = testing_support::read_cel_reference(data, size);

    static t_imagen untouched;
    t_imagen *block = &untouched;
    GuardedPalette pal;
    const GuardedPalette pal_before = pal;
    int fds = open_descriptors();
    int16_t r = LoadCel(file.path(), pal.palette(), &block);
    require(open_descriptors() == fds, target, "the file is closed");
    require(pal.guards_intact(), target, "nothing is written outside the palette");

    if (want.result == -2) {
        require(r == -2, target, "a file without the magic number gives -2");
        require(block == &untouched, target, "*where is untouched after -2");
    } else {
        require(r == 1 || r == -1, target, "a cel gives 1, or -1 without memory");
        require(r == 1 ? block != nullptr : block == nullptr, target,
                "*where holds the block, or null after -1");
    }
    if (r != 1) {
        require(std::memcmp(pal.bytes(), pal_before.bytes(), palette_bytes) == 0, target,
                "the palette is unchanged on failure");
        return;
    }

    require(le16(block, 4, 0) == want.width && le16(block, 4, 2) == want.height, target,
            "the block's head holds the header's width and height");
    const std::vector<int8_t> palette =
        want.palette_after(reinterpret_cast<const int8_t *>(pal_before.bytes()));
    require(std::memcmp(pal.bytes(), palette.data(), palette_bytes) == 0, target,
            "the palette holds the file's bytes, and keeps those the file lacks");
    check_block(block, want);
    if (want.count() <= drawing_limit) check_drawing(block);
    std::free(block);
}

}  // namespace pincel_fuzz

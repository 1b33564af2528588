// Autodesk Animator cel files: any size the header states, into an image block.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "checks.h"
#include "harness.h"
#include "pincel.h"

namespace pincel_fuzz {
namespace {

constexpr size_t header_bytes = 32;
constexpr size_t pixels_at = header_bytes + palette_bytes;
// Blocks up to this many pixels are checked whole; of larger ones (a cel may ask for
// 65535 x 65535) the ends and the part the file supplies.
constexpr uint64_t whole_check_limit = 1 << 20;
constexpr uint64_t end_check_bytes = 1 << 16;
// Blocks up to four pages are drawn: larger than the page, yet quick.
constexpr uint64_t drawing_limit = 4 * 64000;

bool all_zero(const t_imagen *p, uint64_t n) {
    return std::all_of(p, p + n, [](t_imagen b) { return b == 0; });
}

void check_block(const uint8_t *data, size_t size, const t_imagen *block, uint64_t pixels) {
    const char *target = "LoadCel";
    const t_imagen *px = block + 4;
    uint64_t supplied = size > pixels_at ? std::min<uint64_t>(size - pixels_at, pixels) : 0;
    require(supplied == 0 || std::memcmp(px, data + pixels_at, supplied) == 0, target,
            "the block holds the file's pixels unchanged");
    uint64_t rest = pixels - supplied;
    if (rest <= whole_check_limit) {
        require(all_zero(px + supplied, rest), target, "pixels the file lacks are 0");
    } else {
        require(all_zero(px + supplied, end_check_bytes) &&
                    all_zero(px + pixels - end_check_bytes, end_check_bytes),
                target, "pixels the file lacks are 0");
    }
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
    uint16_t magic = le16(data, size, 0);
    uint16_t width = le16(data, size, 2);
    uint16_t height = le16(data, size, 4);

    static t_imagen untouched;
    t_imagen *block = &untouched;
    GuardedPalette pal;
    const GuardedPalette pal_before = pal;
    int fds = open_descriptors();
    int16_t r = LoadCel(file.path(), pal.palette(), &block);
    require(open_descriptors() == fds, target, "the file is closed");
    require(pal.guards_intact(), target, "nothing is written outside the palette");

    if (magic != 0x9119) {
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

    require(le16(block, 4, 0) == width && le16(block, 4, 2) == height, target,
            "the block's head holds the header's width and height");
    for (size_t i = 0; i < palette_bytes; ++i) {
        uint8_t want = header_bytes + i < size ? data[header_bytes + i] : pal_before.bytes()[i];
        require(pal.bytes()[i] == want, target,
                "the palette holds the file's bytes, and keeps those the file lacks");
    }
    uint64_t pixels = uint64_t{width} * height;
    check_block(data, size, block, pixels);
    if (pixels <= drawing_limit) check_drawing(block);
    std::free(block);
}

}  // namespace pincel_fuzz

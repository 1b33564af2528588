// Raw screen, palette and PIC files: recognised by their exact length alone, then copied
// unchanged, as the test suite's reference reads them.
#include <cstring>

#include "checks.h"
#include "harness.h"
#include "pincel.h"
#include "support/references.h"

namespace pincel_fuzz {
namespace {

using testing_support::FixedReading;

// The four checks differ only in their loader and reference, so load is any callable taking the
// file name, the palette and the page, in that order.
template <class Load>
void check_fixed_length(const char *target, const FixedReading &want, const uint8_t *data,
                        size_t size, Load load) {
    MemFile file(data, size);
    GuardedPage page;
    GuardedPalette pal;
    const GuardedPage page_before = page;
    const GuardedPalette pal_before = pal;

    // MemFile already holds its own descriptor when this count is taken, so only one the loader
    // leaves open can change the number.
    int fds = open_descriptors();
    int16_t r = load(file.path(), pal.palette(), page.data());
    require(open_descriptors() == fds, target, "the file is closed");
    require(page.guards_intact(), target, "nothing is written outside the page");
    require(pal.guards_intact(), target, "nothing is written outside the palette");
    require(r == want.result, target, "only a file of the exact length loads, whatever it holds");

    // An empty vector in the reading means the loader must leave that buffer alone, so the bytes
    // copied before the call become the expected ones. Either way all 64000 and 768 bytes are
    // compared.
    const uint8_t *page_want = want.page.empty() ? page_before.data() : want.page.data();
    const void *pal_want =
        want.palette.empty() ? static_cast<const void *>(pal_before.bytes()) : want.palette.data();
    require(std::memcmp(page.data(), page_want, page_bytes) == 0, target,
            "the page holds the file's pixels unchanged, and is unchanged otherwise");
    require(std::memcmp(pal.bytes(), pal_want, palette_bytes) == 0, target,
            "the palette holds the file's bytes unchanged, and is unchanged otherwise");
}

}  // namespace

void check_load_raw(const uint8_t *data, size_t size) {
    // LoadRaw takes no palette, so the lambda drops that argument; the palette is still compared
    // afterwards.
    check_fixed_length(
        "LoadRaw", testing_support::read_raw_reference(data, size), data, size,
        [](const char *name, int8_t *, unsigned char *page) { return LoadRaw(name, page); });
}

void check_load_pal(const uint8_t *data, size_t size) {
    check_fixed_length(
        "LoadPal", testing_support::read_pal_reference(data, size), data, size,
        [](const char *name, int8_t *pal, unsigned char *) { return LoadPal(name, pal); });
}

void check_load_pic_head(const uint8_t *data, size_t size) {
    // LoadPicHead and LoadPic already have the parameter order the template calls with, so they
    // need no lambda; the reference tells them apart by its last argument.
    check_fixed_length("LoadPicHead", testing_support::read_pic_reference(data, size, true), data,
                       size, LoadPicHead);
}

void check_load_pic(const uint8_t *data, size_t size) {
    check_fixed_length("LoadPic", testing_support::read_pic_reference(data, size, false), data,
                       size, LoadPic);
}

}  // namespace pincel_fuzz

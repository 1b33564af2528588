// Raw screen, palette and PIC files: recognised by their exact length alone, then copied
// unchanged.
#include <cstring>
#include <optional>

#include "checks.h"
#include "harness.h"
#include "pincel.h"

namespace pincel_fuzz {
namespace {

struct Layout {
    const char *target;
    size_t length;                     // the only length the loader accepts
    std::optional<size_t> palette_at;  // where the palette lies in the file
    std::optional<size_t> page_at;     // where the pixels lie
};

template <class Load>
void check_fixed_length(const Layout &l, const uint8_t *data, size_t size, Load load) {
    MemFile file(data, size);
    GuardedPage page;
    GuardedPalette pal;
    const GuardedPage page_before = page;
    const GuardedPalette pal_before = pal;

    int fds = open_descriptors();
    int16_t r = load(file.path(), pal.palette(), page.data());
    require(open_descriptors() == fds, l.target, "the file is closed");
    require(page.guards_intact(), l.target, "nothing is written outside the page");
    require(pal.guards_intact(), l.target, "nothing is written outside the palette");

    if (size != l.length) {
        require(r == -1, l.target, "a file of any other length gives -1");
        require(std::memcmp(page.data(), page_before.data(), page_bytes) == 0, l.target,
                "the page is unchanged on failure");
        require(std::memcmp(pal.bytes(), pal_before.bytes(), palette_bytes) == 0, l.target,
                "the palette is unchanged on failure");
        return;
    }
    require(r == 1, l.target, "a file of the exact length loads, whatever it holds");
    if (l.page_at) {
        require(std::memcmp(page.data(), data + *l.page_at, page_bytes) == 0, l.target,
                "the page holds the file's pixels unchanged");
    }
    if (l.palette_at) {
        require(std::memcmp(pal.bytes(), data + *l.palette_at, palette_bytes) == 0, l.target,
                "the palette holds the file's bytes unchanged");
    }
}

}  // namespace

void check_load_raw(const uint8_t *data, size_t size) {
    check_fixed_length(
        {"LoadRaw", 64000, std::nullopt, 0}, data, size,
        [](const char *name, int8_t *, unsigned char *page) { return LoadRaw(name, page); });
}

void check_load_pal(const uint8_t *data, size_t size) {
    check_fixed_length(
        {"LoadPal", 768, 0, std::nullopt}, data, size,
        [](const char *name, int8_t *pal, unsigned char *) { return LoadPal(name, pal); });
}

void check_load_pic_head(const uint8_t *data, size_t size) {
    check_fixed_length({"LoadPicHead", 64800, 32, 800}, data, size, LoadPicHead);
}

void check_load_pic(const uint8_t *data, size_t size) {
    check_fixed_length({"LoadPic", 64768, 0, 768}, data, size, LoadPic);
}

}  // namespace pincel_fuzz

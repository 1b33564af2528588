// Every loader closes its file and frees what it made on every path it can take: the open
// descriptors of the process are counted around each call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "pincel.h"
#include "support/failing_allocator.h"
#include "support/files.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using namespace pincel_fuzz;
using namespace testing_support::files;

// Writes the files for one outcome of a loader, calls it, and checks its result and the number of
// open descriptors. Each row of cases names a wrapper that brings a loader down to one signature,
// a name in and a result out, and frees what came back. The row also holds the files to write and,
// for the paths without memory, the size of the allocation to fail. The wrappers share page and
// pal, whose contents are never checked, so no case depends on another.
unsigned char page[64000];
t_paleta pal;

// Each call frees what the loader handed over, so that a leak would be the loader's.
int16_t load_raw(const char *name) {
    return LoadRaw(name, page);
}
int16_t load_pal(const char *name) {
    return LoadPal(name, pal);
}
int16_t load_pcx(const char *name) {
    return LoadPcx(name, 0, 0, pal, page);
}
// An image block loader, CargaPcx or LoadCel.
template <int16_t (*load)(const char *, int8_t *, t_imagen **)>
int16_t load_image(const char *name) {
    // Starts null so that the free below does nothing when the loader hands over no block.
    t_imagen *block = nullptr;
    int16_t r = load(name, pal, &block);
    std::free(block);
    return r;
}
// Instantiating the template gives a plain function pointer, which the table can hold like the
// other wrappers.
constexpr auto carga_pcx = load_image<CargaPcx>;
int16_t load_pic_head(const char *name) {
    return LoadPicHead(name, pal, page);
}
int16_t load_pic(const char *name) {
    return LoadPic(name, pal, page);
}
constexpr auto load_cel = load_image<LoadCel>;
int16_t load_spr(const char *name) {
    unsigned char *frame = nullptr;
    int16_t r = LoadSpr(name, &frame);
    std::free(frame);
    return r;
}
// `name` is the base name of three frames.
int16_t load_sprite(const char *name) {
    t_sprite s{};
    int16_t r = LoadSprite(name, &s, 3);
    // Frames are freed here only after success. When a later frame fails, those already loaded are
    // the loader's own to release.
    if (r == 1) FreeSprite(&s, 3);
    return r;
}

struct Case {
    const char *name;
    int16_t (*load)(const char *);
    // Each suffix is added to the base name. An empty list writes nothing, which is how the
    // missing-file rows are made.
    std::vector<std::pair<std::string, Bytes>> files;  // name suffixes and contents
    int16_t result;
    // Matched by size alone, so a row must choose a size that singles out the allocation it means:
    // 4 + 100 * 50 = 5004 for a 100 by 50 block with its head.
    size_t failing = 0;  // an allocation of this many bytes fails
};

// With no suffix, the file gets exactly the name passed to the loader.
std::vector<std::pair<std::string, Bytes>> one(Bytes b) {
    return {{"", std::move(b)}};
}

// Frames are numbered from 1, so the default failing_frame of 0 picks none. The chosen frame is 9
// wide instead of 2 and needs 2 + 9 * 3 = 29 bytes where the others need 8, so failing that size
// hits it alone.
std::vector<std::pair<std::string, Bytes>> frames(size_t count, size_t failing_frame = 0) {
    std::vector<std::pair<std::string, Bytes>> f;
    for (size_t i = 1; i <= count; ++i) {
        f.emplace_back(std::to_string(i) + ".spr",
                       spr_file({.ancho = static_cast<uint8_t>(i == failing_frame ? 9 : 2),
                                 .alto = 3,
                                 .pixels = Bytes(6, 5)}));
    }
    return f;
}

// These two must stay above cases, which copies them: globals in one file are initialised in the
// order they are defined.
const Bytes pcx_16_colours = pcx_file({.ancho = 4, .alto = 4, .head = {.bpp = 1, .planos = 4}});
const Bytes not_zsoft = pcx_file({.ancho = 4, .alto = 4, .head = {.fabricante = 11}});

const Case cases[] = {
    {"LoadRaw_missing", load_raw, {}, 0},
    {"LoadRaw_empty", load_raw, one(raw_file({.length = 0})), -1},
    {"LoadRaw_one_short", load_raw, one(raw_file({.length = 63999})), -1},
    {"LoadRaw_one_over", load_raw, one(raw_file({.length = 64001})), -1},
    {"LoadRaw_page", load_raw, one(raw_file({})), 1},
    {"LoadPal_missing", load_pal, {}, 0},
    {"LoadPal_one_short", load_pal, one(pal_file({.length = 767})), -1},
    {"LoadPal_palette", load_pal, one(pal_file({})), 1},
    {"LoadPcx_missing", load_pcx, {}, 0},
    {"LoadPcx_not_zsoft", load_pcx, one(not_zsoft), -1},
    {"LoadPcx_16_colours", load_pcx, one(pcx_16_colours), -1},
    {"LoadPcx_header_cut", load_pcx, one(cut(pcx_file({.ancho = 4, .alto = 4}), 40)), -1},
    {"LoadPcx_too_large", load_pcx,
     one(pcx_head({.ancho = 321, .alto = 1, .bytes_por_linea = 321})), -2},
    {"LoadPcx_picture", load_pcx, one(pcx_file({.ancho = 100, .alto = 50})), 1},
    {"LoadPcx_pixels_cut", load_pcx, one(cut(pcx_file({.ancho = 100, .alto = 50}), 140)), 1},
    {"CargaPcx_missing", carga_pcx, {}, 0},
    {"CargaPcx_not_zsoft", carga_pcx, one(not_zsoft), -1},
    {"CargaPcx_too_large", carga_pcx,
     one(pcx_head({.ancho = 1, .alto = 201, .bytes_por_linea = 1})), -2},
    {"CargaPcx_no_memory", carga_pcx, one(pcx_file({.ancho = 100, .alto = 50})), -3, 4 + 100 * 50},
    {"CargaPcx_picture", carga_pcx, one(pcx_file({.ancho = 100, .alto = 50})), 1},
    {"CargaPcx_pixels_cut", carga_pcx, one(cut(pcx_file({.ancho = 100, .alto = 50}), 140)), 1},
    {"LoadPicHead_missing", load_pic_head, {}, 0},
    {"LoadPicHead_no_head", load_pic_head, one(pic_file({.with_head = false})), -1},
    {"LoadPicHead_picture", load_pic_head, one(pic_file({})), 1},
    {"LoadPic_missing", load_pic, {}, 0},
    {"LoadPic_with_head", load_pic, one(pic_file({})), -1},
    {"LoadPic_picture", load_pic, one(pic_file({.with_head = false})), 1},
    {"LoadCel_missing", load_cel, {}, 0},
    {"LoadCel_wrong_magic", load_cel, one(cel_file({.width = 2, .height = 2, .magic = 0x1991})),
     -2},
    {"LoadCel_no_memory", load_cel, one(cel_file({.width = 30, .height = 20})), -1, 4 + 30 * 20},
    {"LoadCel_cel", load_cel, one(cel_file({.width = 30, .height = 20})), 1},
    {"LoadCel_pixels_cut", load_cel,
     one(cel_file({.width = 30, .height = 20, .pixels = Bytes(10, 9)})), 1},
    {"LoadCel_head_cut", load_cel, one(cut(cel_file({.width = 30, .height = 20}), 3)), 1},
    {"LoadSpr_missing", load_spr, {}, 0},
    {"LoadSpr_no_memory", load_spr, one(spr_file({.ancho = 4, .alto = 4})), -1, 2 + 16},
    {"LoadSpr_frame", load_spr, one(spr_file({.ancho = 4, .alto = 4})), 1},
    {"LoadSpr_pixels_cut", load_spr, one(spr_file({.ancho = 4, .alto = 4, .pixels = Bytes(3, 5)})),
     1},
    {"LoadSpr_empty", load_spr, one({}), 1},
    {"LoadSprite_third_missing", load_sprite, frames(2), 0},
    {"LoadSprite_second_no_memory", load_sprite, frames(3, 2), -1, 2 + 9 * 3},
    {"LoadSprite_three", load_sprite, frames(3), 1},
};

class Descriptors : public testing::TestWithParam<Case> {
  protected:
    // Has to be declared before dir_, which is bound to this folder's path; members are
    // initialised in order of declaration.
    testing_support::TempFolder folder_;
    const fs::path &dir_ = folder_.path();
};

TEST_P(Descriptors, EveryPathClosesItsFile) {
    const Case &c = GetParam();
    std::string base = (dir_ / "file").string();
    for (const auto &[suffix, bytes] : c.files) {
        // The stream is a temporary, closed at the end of the statement, so it is flushed before
        // the load and not among the descriptors counted below.
        std::ofstream(base + suffix, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    int before = open_descriptors();
    int16_t r;
    {
        // The inner block confines the forced failure to the load. The base name is built earlier
        // and the expectations run later, so an allocation of theirs with the same size is not
        // refused.
        testing_support::AllocationScope scope;
        testing_support::allocations().fail_size = c.failing;
        r = c.load(base.c_str());
    }
    EXPECT_EQ(r, c.result);
    // Compared with the count just before the call, since the process has descriptors of its own
    // open.
    EXPECT_EQ(open_descriptors(), before);
}

INSTANTIATE_TEST_SUITE_P(Loaders, Descriptors, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace

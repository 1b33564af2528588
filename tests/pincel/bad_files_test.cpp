// Damaged and hostile files for every loader: truncated headers, sizes at 0 and at the
// limits, a directory, an unreadable file, a FIFO. Each gives its documented result, and
// nothing is written outside the loader's buffers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "harness.h"
#include "pincel.h"
#include "support/files.h"
#include "support/pcx_reference.h"
#include "support/references.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using namespace pincel_fuzz;
using namespace testing_support::files;
using testing_support::CelReading;
using testing_support::PcxReading;
using testing_support::read_cel_reference;
using testing_support::read_pal_reference;
using testing_support::read_pcx_reference;
using testing_support::read_pic_reference;
using testing_support::read_raw_reference;
using testing_support::read_spr_reference;

enum class Loader { raw, pal, pcx, carga_pcx, pic_head, pic, cel, spr, sprite };
enum class Kind { bytes, missing, directory, unreadable, fifo };

struct Row {
    const char *name;
    Loader loader;
    Kind kind;
    Bytes bytes;  // the file's content; for a FIFO, what its writer sends
    int16_t result;
    int16_t off_x = 0, off_y = 0;  // LoadPcx's position
    uint8_t frames = 1;            // LoadSprite's count; every frame file is the same
};

Row file(const char *name, Loader l, Bytes b, int16_t result) {
    return {name, l, Kind::bytes, std::move(b), result};
}
Row special(const char *name, Loader l, Kind k, int16_t result, Bytes b = {}) {
    return {name, l, k, std::move(b), result};
}

const Bytes pcx_4x4 = pcx_file({.ancho = 4, .alto = 4});
const Bytes pcx_8x8 = pcx_file({.ancho = 8, .alto = 8});
const Bytes pcx_100x50 = pcx_file({.ancho = 100, .alto = 50});
const Bytes pcx_320x200 = pcx_file({.ancho = 320, .alto = 200});
const Bytes cel_4x4 = cel_file({.width = 4, .height = 4});
const Bytes spr_2x2 = spr_file({.ancho = 2, .alto = 2});

Row placed(const char *name, int16_t x, int16_t y) {
    return {name, Loader::pcx, Kind::bytes, pcx_file({.ancho = 20, .alto = 20}), 1, x, y};
}
Row frames(const char *name, uint8_t count, int16_t result) {
    return {name, Loader::sprite, Kind::bytes, spr_2x2, result, 0, 0, count};
}

// Files of the fixed-length formats, cut or padded to `n` bytes.
Bytes raw(size_t n = 64000) {
    return raw_file({.length = n});
}
Bytes pal(size_t n = 768) {
    return pal_file({.length = n});
}
Bytes pic(size_t n = 64800) {
    return pic_file({.length = n});
}
Bytes headless_pic(size_t n = 64768) {
    return pic_file({.with_head = false, .length = n});
}

// A whole 4 x 4 PCX file with the header fields `h` names.
Bytes pcx_with(testing_support::PcxHead h) {
    return pcx_file({.ancho = 4, .alto = 4, .head = h});
}

// A header whose scan line length is not that of the lines that follow it.
Bytes pcx_lines(uint16_t bytes_por_linea) {
    Bytes f = pcx_4x4;
    put16(f, 66, bytes_por_linea);
    return f;
}
Bytes pcx_size(uint16_t xmax, uint16_t ymax) {
    Bytes f = pcx_head({.ancho = xmax + 1, .alto = ymax + 1, .bytes_por_linea = xmax + 1});
    f.push_back(12);
    f.resize(f.size() + 768, 0);
    return f;
}

// Each row's comment says why its result is the documented one. A PCX header cut short
// reads its missing bytes as 0; Numero_planos (offset 65) is the last field tested.
const Row rows[] = {
    file("raw_empty", Loader::raw, raw(0), -1),                   // -1: not 64000 bytes
    file("raw_one_short", Loader::raw, raw(63999), -1),           // -1: not 64000 bytes
    file("raw_exact", Loader::raw, raw(), 1),                     // 1: exactly 64000
    file("raw_one_over", Loader::raw, raw(64001), -1),            // -1: not 64000 bytes
    file("raw_64k_over", Loader::raw, raw(64000 + 65536), -1),    // -1: all 32 bits compared
    special("raw_missing", Loader::raw, Kind::missing, 0),        // 0: cannot be opened
    special("raw_directory", Loader::raw, Kind::directory, -1),   // -1: opens, no length 64000
    special("raw_unreadable", Loader::raw, Kind::unreadable, 0),  // 0: cannot be opened
    special("raw_fifo", Loader::raw, Kind::fifo, -1, raw(100)),   // -1: a FIFO has no length

    file("pal_empty", Loader::pal, pal(0), -1),        // -1: not 768 bytes
    file("pal_one_short", Loader::pal, pal(767), -1),  // -1: not 768 bytes
    file("pal_exact", Loader::pal, pal_file({.palette = Bytes(768, 70)}),
         1),                                                      // 1: values above 63 kept
    file("pal_one_over", Loader::pal, pal(769), -1),              // -1: not 768 bytes
    file("pal_64k_over", Loader::pal, pal(768 + 65536), -1),      // -1: all 32 bits compared
    special("pal_missing", Loader::pal, Kind::missing, 0),        // 0: cannot be opened
    special("pal_directory", Loader::pal, Kind::directory, -1),   // -1: opens, no length 768
    special("pal_unreadable", Loader::pal, Kind::unreadable, 0),  // 0: cannot be opened
    special("pal_fifo", Loader::pal, Kind::fifo, -1, pal()),      // -1: a FIFO has no length

    file("pcx_empty", Loader::pcx, {}, -1),                                    // -1: Fabricante 0
    file("pcx_cut_at_version", Loader::pcx, cut(pcx_4x4, 1), -1),              // -1: BPP 0
    file("pcx_cut_at_bpp", Loader::pcx, cut(pcx_4x4, 3), -1),                  // -1: BPP 0
    file("pcx_cut_at_xmin", Loader::pcx, cut(pcx_4x4, 4), -1),                 // -1: no planes
    file("pcx_cut_in_xmax", Loader::pcx, cut(pcx_4x4, 9), -1),                 // -1: no planes
    file("pcx_cut_at_hres", Loader::pcx, cut(pcx_4x4, 12), -1),                // -1: no planes
    file("pcx_cut_in_palette16", Loader::pcx, cut(pcx_4x4, 40), -1),           // -1: no planes
    file("pcx_cut_at_planes", Loader::pcx, cut(pcx_4x4, 65), -1),              // -1: no planes
    file("pcx_cut_at_bytes_por_linea", Loader::pcx, cut(pcx_4x4, 66), 1),      // 1: colour 255
    file("pcx_cut_at_palette_type", Loader::pcx, cut(pcx_4x4, 68), 1),         // 1: colour 255
    file("pcx_cut_in_reservados", Loader::pcx, cut(pcx_4x4, 100), 1),          // 1: colour 255
    file("pcx_header_only", Loader::pcx, cut(pcx_4x4, 128), 1),                // 1: colour 255
    file("pcx_cut_in_pixels", Loader::pcx, cut(pcx_100x50, 150), 1),           // 1: rest 255
    file("pcx_cut_in_palette", Loader::pcx, cut(pcx_4x4, 500), 1),             // 1: rest 255
    file("pcx_fabricante_11", Loader::pcx, pcx_with({.fabricante = 11}), -1),  // -1: not ZSoft
    file("pcx_bpp_1", Loader::pcx, pcx_with({.bpp = 1}), -1),                  // -1: not 8 bits
    file("pcx_three_planes", Loader::pcx, pcx_with({.planos = 3}), -1),        // -1: not one plane
    file("pcx_width_0", Loader::pcx, pcx_size(0xFFFF, 9), 1),                  // 1: xmax = xmin - 1
    file("pcx_height_0", Loader::pcx, pcx_size(9, 0xFFFF), 1),                 // 1: ymax = ymin - 1
    file("pcx_320x200", Loader::pcx, pcx_320x200, 1),                          // 1: the largest
    file("pcx_321_wide", Loader::pcx, pcx_size(320, 0), -2),                   // -2: wider than 320
    file("pcx_201_high", Loader::pcx, pcx_size(0, 200), -2),               // -2: higher than 200
    file("pcx_0xFFFF_square", Loader::pcx, pcx_size(0xFFFE, 0xFFFE), -2),  // -2: 65535 x 65535
    file("pcx_lines_of_32767", Loader::pcx, pcx_lines(0x7FFF), 1),         // 1: padding read
    file("pcx_lines_negative", Loader::pcx, pcx_lines(0x8000), 1),         // 1: lines of ancho
    file("pcx_lines_of_0", Loader::pcx, pcx_lines(0), 1),                  // 1: lines of ancho
    placed("pcx_above_left", -10, -10),        // 1: the pixels off the page are skipped
    placed("pcx_below_right", 310, 190),       // 1: likewise
    placed("pcx_at_minimum", -32768, -32768),  // 1: likewise, all of them
    placed("pcx_at_maximum", 32767, 32767),    // 1: likewise, all of them
    placed("pcx_far_left_low", -32768, 150),   // 1: rows wrap onto the page from the left
    special("pcx_missing", Loader::pcx, Kind::missing, 0),        // 0: cannot be opened
    special("pcx_directory", Loader::pcx, Kind::directory, -1),   // -1: reads as 0s
    special("pcx_unreadable", Loader::pcx, Kind::unreadable, 0),  // 0: cannot be opened
    special("pcx_fifo", Loader::pcx, Kind::fifo, 1, pcx_8x8),     // 1: read straight on

    file("carga_empty", Loader::carga_pcx, {}, -1),                        // -1: Fabricante 0
    file("carga_cut_at_planes", Loader::carga_pcx, cut(pcx_4x4, 65), -1),  // -1: no planes
    file("carga_cut_at_bytes_por_linea", Loader::carga_pcx, cut(pcx_4x4, 66), 1),  // 1: 255
    file("carga_header_only", Loader::carga_pcx, cut(pcx_4x4, 128), 1),            // 1: colour 255
    file("carga_cut_in_pixels", Loader::carga_pcx, cut(pcx_320x200, 300), 1),      // 1: rest 255
    file("carga_width_0", Loader::carga_pcx, pcx_size(0xFFFF, 9), 1),  // 1: a 0 x 10 block
    file("carga_320x200", Loader::carga_pcx, pcx_320x200, 1),          // 1: the largest
    file("carga_321_wide", Loader::carga_pcx, pcx_size(320, 0), -2),   // -2: wider than 320
    file("carga_0xFFFF_square", Loader::carga_pcx, pcx_size(0xFFFE, 0xFFFE), -2),  // -2: too large
    file("carga_lines_of_32767", Loader::carga_pcx, pcx_lines(0x7FFF), 1),  // 1: padding read
    special("carga_missing", Loader::carga_pcx, Kind::missing, 0),          // 0: cannot be opened
    special("carga_directory", Loader::carga_pcx, Kind::directory, -1),     // -1: reads as 0s
    special("carga_unreadable", Loader::carga_pcx, Kind::unreadable, 0),    // 0: cannot be opened
    special("carga_fifo", Loader::carga_pcx, Kind::fifo, 1, pcx_8x8),       // 1: read straight on

    file("pic_head_empty", Loader::pic_head, pic(0), -1),                  // -1: not 64800 bytes
    file("pic_head_one_short", Loader::pic_head, pic(64799), -1),          // -1: not 64800 bytes
    file("pic_head_exact", Loader::pic_head, pic(), 1),                    // 1: exactly 64800
    file("pic_head_one_over", Loader::pic_head, pic(64801), -1),           // -1: not 64800 bytes
    file("pic_head_without_head", Loader::pic_head, headless_pic(), -1),   // -1: a PIC of no header
    special("pic_head_missing", Loader::pic_head, Kind::missing, 0),       // 0: cannot be opened
    special("pic_head_directory", Loader::pic_head, Kind::directory, -1),  // -1: no length
    special("pic_head_unreadable", Loader::pic_head, Kind::unreadable, 0),  // 0: cannot be opened
    special("pic_head_fifo", Loader::pic_head, Kind::fifo, -1, pic()),      // -1: no length

    file("pic_empty", Loader::pic, headless_pic(0), -1),               // -1: not 64768 bytes
    file("pic_one_short", Loader::pic, headless_pic(64767), -1),       // -1: not 64768 bytes
    file("pic_exact", Loader::pic, headless_pic(), 1),                 // 1: exactly 64768
    file("pic_one_over", Loader::pic, headless_pic(64769), -1),        // -1: not 64768 bytes
    file("pic_with_head", Loader::pic, pic(), -1),                     // -1: a PIC with its header
    special("pic_missing", Loader::pic, Kind::missing, 0),             // 0: cannot be opened
    special("pic_directory", Loader::pic, Kind::directory, -1),        // -1: no length 64768
    special("pic_unreadable", Loader::pic, Kind::unreadable, 0),       // 0: cannot be opened
    special("pic_fifo", Loader::pic, Kind::fifo, -1, headless_pic()),  // -1: a FIFO has no length

    file("cel_empty", Loader::cel, {}, -2),                         // -2: magic 0
    file("cel_cut_in_magic", Loader::cel, cut(cel_4x4, 1), -2),     // -2: magic 0x0019
    file("cel_cut_at_width", Loader::cel, cut(cel_4x4, 2), 1),      // 1: a 0 x 0 block
    file("cel_cut_in_height", Loader::cel, cut(cel_4x4, 5), 1),     // 1: 4 x 4 of 0s
    file("cel_cut_at_size", Loader::cel, cut(cel_4x4, 12), 1),      // 1: 4 x 4 of 0s
    file("cel_header_only", Loader::cel, cut(cel_4x4, 32), 1),      // 1: 4 x 4 of 0s
    file("cel_cut_in_palette", Loader::cel, cut(cel_4x4, 400), 1),  // 1: part palette
    file("cel_cut_in_pixels", Loader::cel,
         cel_file({.width = 40, .height = 40, .pixels = Bytes(100)}), 1),  // 1: the rest 0
    file("cel_magic_swapped", Loader::cel, cel_file({.width = 4, .height = 4, .magic = 0x1991}),
         -2),                                                              // -2: 0x1991
    file("cel_0x0", Loader::cel, cel_file({.width = 0, .height = 0}), 1),  // 1: a 4-byte block
    file("cel_320x200", Loader::cel, cel_file({.width = 320, .height = 200}),
         1),  // 1: 4 + 64000 bytes
    file("cel_0xFFFF_wide", Loader::cel,
         cel_file({.width = 0xFFFF, .height = 1, .pixels = Bytes(10, 9)}), 1),  // 1: no size limit
    file("cel_256x256_cut", Loader::cel,
         cel_file({.width = 256, .height = 256, .pixels = Bytes(10, 9)}), 1),  // 1: 65536 pixels
    file("cel_0xFFFF_high", Loader::cel,
         cel_file({.width = 1, .height = 0xFFFF, .pixels = Bytes(10, 9)}), 1),  // 1: no size limit
    special("cel_missing", Loader::cel, Kind::missing, 0),        // 0: cannot be opened
    special("cel_directory", Loader::cel, Kind::directory, -2),   // -2: reads as 0s
    special("cel_unreadable", Loader::cel, Kind::unreadable, 0),  // 0: cannot be opened
    special("cel_fifo", Loader::cel, Kind::fifo, 1,
            cel_file({.width = 8, .height = 8})),  // 1: read straight on

    file("spr_empty", Loader::spr, {}, 1),                               // 1: a 0 x 0 frame
    file("spr_one_byte", Loader::spr, {200}, 1),                         // 1: a 200 x 0 frame
    file("spr_0x0", Loader::spr, spr_file({.ancho = 0, .alto = 0}), 1),  // 1: a 2-byte block
    file("spr_255x255", Loader::spr, spr_file({.ancho = 255, .alto = 255}), 1),  // 1: the largest
    file("spr_255x255_cut", Loader::spr,
         spr_file({.ancho = 255, .alto = 255, .pixels = Bytes(7, 5)}), 1),  // 1: the rest 0
    file("spr_trailing_bytes", Loader::spr,
         spr_file({.ancho = 3, .alto = 2, .pixels = Bytes(8, 5)}), 1),  // 1: the last 2 unread
    special("spr_missing", Loader::spr, Kind::missing, 0),              // 0: cannot be opened
    special("spr_directory", Loader::spr, Kind::directory, 1),          // 1: reads as 0 x 0
    special("spr_unreadable", Loader::spr, Kind::unreadable, 0),        // 0: cannot be opened
    special("spr_fifo", Loader::spr, Kind::fifo, 1,
            spr_file({.ancho = 4, .alto = 4})),  // 1: read straight on

    frames("sprite_one", 1, 1),                                   // 1: its one frame loads
    frames("sprite_fifteen", 15, 1),                              // 1: every slot used
    frames("sprite_sixteen", 16, 1),                              // 1: a count above 15 acts as 15
    frames("sprite_255", 255, 1),                                 // 1: likewise
    frames("sprite_none", 0, 1),                                  // 1: nothing to load
    special("sprite_missing", Loader::sprite, Kind::missing, 0),  // 0: frame 1's result
    special("sprite_directory", Loader::sprite, Kind::directory, 1),    // 1: a 0 x 0 frame
    special("sprite_unreadable", Loader::sprite, Kind::unreadable, 0),  // 0: frame 1's result
    special("sprite_fifo", Loader::sprite, Kind::fifo, 1, spr_2x2),     // 1: read straight on
};

int16_t head16(const unsigned char *b, int at) {
    return static_cast<int16_t>(b[at] | b[at + 1] << 8);
}

// Whether `got` holds the `n` bytes `want` gives; every byte is read, so a block shorter
// than its head shows under ASan. Of a block too large to compare whole, the ends.
template <class Want>
bool holds(const unsigned char *got, uint64_t n, Want want) {
    constexpr uint64_t limit = 1 << 24, ends = 1 << 12;
    for (uint64_t i = 0; i < n; ++i) {
        if (n > limit && i == ends) i = n - ends;
        if (got[i] != want(i)) return false;
    }
    return true;
}

bool holds(const unsigned char *got, const std::vector<uint8_t> &want) {
    return holds(got, want.size(), [&](uint64_t i) { return want[i]; });
}

bool holds(const uint8_t *got, const std::vector<int8_t> &want) {
    return std::memcmp(got, want.data(), want.size()) == 0;
}

// What one call did: its result, and whether it kept to its buffers.
struct Outcome {
    int16_t result = 99;
    bool guards = true;     // nothing outside the page, palette or block
    bool unchanged = true;  // page, palette and block pointer as before
    bool as_read = true;    // what it loaded is what the reference reads from the file
};

// The page and palette after a successful load, as the references read the file: for
// each buffer that the loader fills, whether it holds that.
bool as_read(const Row &row, const GuardedPage &page, const GuardedPage &page_before,
             const GuardedPalette &pal, const GuardedPalette &pal_before,
             const unsigned char *block) {
    const Bytes &f = row.bytes;
    switch (row.loader) {
        case Loader::raw:
            return holds(page.data(), read_raw_reference(f.data(), f.size()).page);
        case Loader::pal:
            return holds(pal.bytes(), read_pal_reference(f.data(), f.size()).palette);
        case Loader::pic_head:
        case Loader::pic: {
            auto pic = read_pic_reference(f.data(), f.size(), row.loader == Loader::pic_head);
            return holds(page.data(), pic.page) && holds(pal.bytes(), pic.palette);
        }
        case Loader::pcx:
        case Loader::carga_pcx: {
            PcxReading pic = read_pcx_reference(f.data(), f.size());
            if (!holds(pal.bytes(), pic.palette)) return false;
            if (row.loader == Loader::carga_pcx) {
                return head16(block, 0) == pic.ancho && head16(block, 2) == pic.alto &&
                       holds(block + 4, pic.pixels);
            }
            Bytes want = page_before.contents();
            for (int y = 0; y < pic.alto; ++y) {
                for (int x = 0; x < pic.ancho; ++x) {
                    int32_t o = (int32_t{row.off_y} + y) * 320 + row.off_x + x;
                    if (o >= 0 && o < 64000) want[o] = pic.pixels[size_t(y) * pic.ancho + x];
                }
            }
            return holds(page.data(), want);
        }
        case Loader::cel: {
            CelReading cel = read_cel_reference(f.data(), f.size());
            auto palette = cel.palette_after(reinterpret_cast<const int8_t *>(pal_before.bytes()));
            return holds(pal.bytes(), palette) &&
                   static_cast<uint16_t>(head16(block, 0)) == cel.width &&
                   static_cast<uint16_t>(head16(block, 2)) == cel.height &&
                   holds(block + 4, cel.count(), [&](uint64_t i) { return cel.pixel(i); });
        }
        case Loader::spr:
            return holds(block, read_spr_reference(f.data(), f.size()));
        case Loader::sprite:
            return true;  // frame by frame in load()
    }
    return false;
}

Outcome load(const Row &row, const std::string &path) {
    Outcome o;
    GuardedPage page;
    GuardedPalette pal;
    const GuardedPage page_before = page;
    const GuardedPalette pal_before = pal;
    static unsigned char untouched;
    unsigned char *block = &untouched;
    switch (row.loader) {
        case Loader::raw:
            o.result = LoadRaw(path.c_str(), page.data());
            break;
        case Loader::pal:
            o.result = LoadPal(path.c_str(), pal.palette());
            break;
        case Loader::pcx:
            o.result = LoadPcx(path.c_str(), row.off_x, row.off_y, pal.palette(), page.data());
            break;
        case Loader::carga_pcx:
            o.result = CargaPcx(path.c_str(), pal.palette(), &block);
            break;
        case Loader::pic_head:
            o.result = LoadPicHead(path.c_str(), pal.palette(), page.data());
            break;
        case Loader::pic:
            o.result = LoadPic(path.c_str(), pal.palette(), page.data());
            break;
        case Loader::cel:
            o.result = LoadCel(path.c_str(), pal.palette(), &block);
            break;
        case Loader::spr:
            o.result = LoadSpr(path.c_str(), &block);
            break;
        case Loader::sprite: {
            t_sprite s{};
            o.result = LoadSprite(path.c_str(), &s, row.frames);
            if (o.result == 1) {
                const Bytes frame = read_spr_reference(row.bytes.data(), row.bytes.size());
                for (int k = 0; k < std::min<int>(row.frames, 15); ++k) {
                    o.as_read &= holds(s.frame[k], frame);
                }
                FreeSprite(&s, row.frames);
            }
            break;
        }
    }
    o.guards = page.guards_intact() && pal.guards_intact();
    if (o.result != 1) {
        o.unchanged = std::memcmp(page.data(), page_before.data(), page_bytes) == 0 &&
                      std::memcmp(pal.bytes(), pal_before.bytes(), palette_bytes) == 0 &&
                      (block == &untouched || block == nullptr);
        return o;
    }
    o.as_read &= as_read(row, page, page_before, pal, pal_before, block);
    if (block != &untouched) std::free(block);
    return o;
}

// The file is chmod 000; root reads it all the same, so as root the loader runs in a child
// that has given up its rights. The child reports the outcome through its exit status.
Outcome load_unprivileged(const Row &row, const std::string &path) {
    if (geteuid() != 0) return load(row, path);
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
        Outcome o = load(row, path);
        _exit(o.guards && o.unchanged && o.as_read ? o.result + 10 : 101);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome o;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 102;
    o.guards = o.unchanged = o.as_read = code < 100;
    o.result = static_cast<int16_t>(code - 10);
    return o;
}

// A FIFO has no writer until one opens it, and a loader's open waits until then. The
// writer opens as soon as the loader is waiting, sends its bytes and closes, so the loader
// sees the end of the file after them and the test cannot hang.
Outcome load_fifo(const Row &row, const std::string &name, const std::string &fifo) {
    std::signal(SIGPIPE, SIG_IGN);  // the loader may close before the bytes are sent
    std::thread writer([&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int fd = -1;
        while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A reader that opens later still finds a writer, and then the end of the file.
        if (fd < 0) fd = open(fifo.c_str(), O_RDWR);
        if (fd < 0) return;
        fcntl(fd, F_SETFL, 0);
        for (size_t done = 0; done < row.bytes.size();) {
            ssize_t n = write(fd, row.bytes.data() + done, row.bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
    });
    Outcome o = load(row, name);
    writer.join();
    return o;
}

class BadFiles : public testing::TestWithParam<Row> {
  protected:
    void SetUp() override {
        fs::permissions(dir_,
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    testing_support::TempFolder folder_;
    const fs::path &dir_ = folder_.path();
};

TEST_P(BadFiles, GiveTheirResultAndWriteOnlyTheirBuffers) {
    const Row &row = GetParam();
    std::string base = (dir_ / "f").string();
    // LoadSprite takes a base name and reads base1.spr, base2.spr and on.
    std::string path = row.loader == Loader::sprite ? base + "1.spr" : base;
    auto write = [&](const std::string &name) {
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char *>(row.bytes.data()),
                   static_cast<std::streamsize>(row.bytes.size()));
    };
    switch (row.kind) {
        case Kind::bytes:
            write(path);
            for (int k = 2; row.loader == Loader::sprite && k <= 15; ++k) {
                write(base + std::to_string(k) + ".spr");
            }
            break;
        case Kind::missing:
            break;
        case Kind::directory:
            fs::create_directory(path);
            break;
        case Kind::unreadable:
            write(path);
            ASSERT_EQ(chmod(path.c_str(), 0), 0);
            break;
        case Kind::fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
    }
    const std::string &name = row.loader == Loader::sprite ? base : path;

    int fds = open_descriptors();
    Outcome o = row.kind == Kind::unreadable ? load_unprivileged(row, name)
                : row.kind == Kind::fifo     ? load_fifo(row, name, path)
                                             : load(row, name);
    EXPECT_EQ(o.result, row.result);
    EXPECT_TRUE(o.guards) << "a write outside the loader's buffers";
    EXPECT_TRUE(o.unchanged) << "a failed load changed its buffers";
    EXPECT_TRUE(o.as_read) << "what was loaded is not what the file holds";
    EXPECT_EQ(open_descriptors(), fds);
}

INSTANTIATE_TEST_SUITE_P(Loaders, BadFiles, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row> &info) {
                             return std::string(info.param.name);
                         });

// The largest cel a header can ask for: 65535 x 65535 pixels, 4 GiB. The block is had and
// zero-filled where the file ends (1), or cannot be had (-1); either way nothing is
// written outside the palette and no block is handed over short.
TEST(BadFiles, CelOfTheLargestSize) {
    testing_support::TempFolder folder;
    const std::string path = folder.file(
        "big.cel", cel_file({.width = 0xFFFF, .height = 0xFFFF, .pixels = Bytes(1000, 9)}));

    GuardedPalette pal;
    t_imagen *block = nullptr;
    int16_t r = LoadCel(path.c_str(), pal.palette(), &block);
    EXPECT_TRUE(pal.guards_intact());
    if (r == 1) {
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(head16(block, 0), -1);
        EXPECT_EQ(head16(block, 2), -1);
        uint64_t pixels = uint64_t{0xFFFF} * 0xFFFF;
        EXPECT_EQ(block[4], 9);
        EXPECT_EQ(block[4 + 999], 9);
        EXPECT_EQ(block[4 + 1000], 0);
        EXPECT_EQ(block[4 + pixels - 1], 0);
        std::free(block);
    } else {
        EXPECT_EQ(r, -1);
        EXPECT_EQ(block, nullptr);
    }
}

}  // namespace

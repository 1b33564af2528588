// The library's own files, read with its own loaders: what the converter turns into a PNG
// is what a program loads.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "display.h"
#include "picture.h"
#include "pincel.h"

namespace convert {
namespace {

using pc::screen_bytes;
using pc::screen_height;
using pc::screen_width;

// The loaders' blocks are released with free, so a unique_ptr needs this deleter in place of
// delete.
struct FreeBlock {
    void operator()(void *block) const { std::free(block); }
};

// Reads errno as the failed loader left it, so it has to be called before anything else that could
// set errno.
Error cannot_open(const std::string &path) {
    return Error("cannot open " + path + ": " + std::strerror(errno));
}

Error out_of_memory(const std::string &path) {
    return Error("out of memory reading " + path);
}

// The DAC keeps six bits of what it is given: so do we.
Palette6 palette_of(const t_paleta pal) {
    Palette6 p{};
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(pal[i]) & 0x3F;
    return p;
}

// Everything but the pixels, which the caller fills in. All 256 entries count as in use and the
// colours as exact, because a loaded file is passed on as it is, with no quantising.
Indexed with_palette(int width, int height, const Palette6 &palette) {
    Indexed pic;
    pic.width = width;
    pic.height = height;
    for (size_t i = 0; i < palette.size(); ++i) pic.palette[i] = pc::expand6(palette[i]);
    pic.colours = pc::dac_entries;
    pic.exact = true;
    return pic;
}

Indexed from_page(std::vector<uint8_t> page, const Palette6 &palette) {
    Indexed pic = with_palette(screen_width, screen_height, palette);
    pic.pixels = std::move(page);
    return pic;
}

// An image block (a 16-bit width and height) or a sprite frame (8-bit ones), then the
// pixels, as many as the loader's head says it made room for.
Indexed from_block(const unsigned char *block, bool sprite, const Palette6 &palette) {
    // The 16-bit sizes are low byte first: bytes 0x40 and 0x01 give 64 + 256 = 320. A sprite
    // frame's single bytes cannot exceed 255.
    int width = sprite ? block[0] : block[0] | block[1] << 8;
    int height = sprite ? block[1] : block[2] | block[3] << 8;
    const unsigned char *pixels = block + (sprite ? 2 : 4);
    Indexed pic = with_palette(width, height, palette);
    pic.pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    return pic;
}

using BlockLoader = int16_t (*)(const char *, int8_t *, t_imagen **);

// An image block and its palette from CargaPcx or LoadCel; `refusals` names what the
// loader's results for a file it will not load mean, and any other is memory running out.
Indexed read_block(const std::string &path, const std::optional<Palette6> &palette,
                   BlockLoader load,
                   std::initializer_list<std::pair<int16_t, const char *>> refusals) {
    t_paleta pal;
    t_imagen *raw_block = nullptr;
    int16_t r = load(path.c_str(), pal, &raw_block);
    // Takes ownership before the result is looked at, so that every throw below also frees
    // whatever the loader allocated.
    std::unique_ptr<t_imagen, FreeBlock> block(raw_block);
    if (r == 0) throw cannot_open(path);
    // The listed refusals go first because the test after them takes any result but 1 for lack of
    // memory. A -2 from CargaPcx is reported as too large a picture, while a -1 from LoadCel,
    // which read_cel does not list, ends as out of memory.
    for (const auto &[result, refusal] : refusals)
        if (r == result) throw Error(path + refusal);
    if (r != 1) throw out_of_memory(path);
    // value_or evaluates its argument even when a palette was given, so pal has to be filled by
    // now; a result of 1 ensures that.
    return from_block(block.get(), false, palette.value_or(palette_of(pal)));
}

Indexed read_pcx(const std::string &path, const std::optional<Palette6> &palette) {
    return read_block(path, palette, CargaPcx,
                      {{-1, " is not a 256-colour ZSoft PCX file"},
                       {-2, " is larger than 320 x 200, more than the library loads"}});
}

Indexed read_screen(const std::string &path, Format format,
                    const std::optional<Palette6> &palette) {
    std::vector<uint8_t> page(static_cast<size_t>(screen_bytes));
    t_paleta pal;
    int16_t r;
    if (format == Format::raw) {
        r = LoadRaw(path.c_str(), page.data());
        if (r == -1) throw Error(path + " is not a raw screen file (exactly 64000 bytes)");
    } else {
        r = LoadPicHead(path.c_str(), pal, page.data());
        // The two PIC layouts are told apart by trying them: -1 from LoadPicHead means the file is
        // not the one with a header, so LoadPic gets its turn. Only a second -1 refuses the file;
        // a 0 from either goes on to the cannot-open check below.
        if (r == -1) r = LoadPic(path.c_str(), pal, page.data());
        if (r == -1)
            throw Error(path + " is not a PIC file (64800 bytes with its header, 64768 without)");
    }
    if (r != 1) throw cannot_open(path);
    // A raw file never fills pal, so its branch must not touch it: the palette has to come from
    // the caller. A PIC file's own palette is used only when none was given.
    return from_page(page,
                     format == Format::raw ? palette.value() : palette.value_or(palette_of(pal)));
}

Indexed read_cel(const std::string &path, const std::optional<Palette6> &palette) {
    return read_block(path, palette, LoadCel, {{-2, " is not an Autodesk Animator cel file"}});
}

Indexed read_spr(const std::string &path, const Palette6 &palette) {
    unsigned char *raw_frame = nullptr;
    int16_t r = LoadSpr(path.c_str(), &raw_frame);
    std::unique_ptr<unsigned char, FreeBlock> frame(raw_frame);
    if (r == 0) throw cannot_open(path);
    if (r != 1) throw out_of_memory(path);
    return from_block(frame.get(), true, palette);
}

}  // namespace

Palette6 read_palette(const std::string &path, bool pcx) {
    t_paleta pal;
    if (pcx) {
        const char *refusal = " is not a PCX file the library loads, so it gives no palette";
        // No palette is passed in, so the picture comes back with the file's own colours. Both
        // refusals share one text, since whoever asked for a palette gains nothing from the
        // picture's size limit.
        Indexed pic = read_block(path, std::nullopt, CargaPcx, {{-1, refusal}, {-2, refusal}});
        Palette6 p{};
        // Back from the 8-bit colours of an Indexed to the 6 bits a Palette6 holds: 255 becomes
        // 63.
        for (size_t i = 0; i < p.size(); ++i) p[i] = pic.palette[i] >> 2;
        return p;
    }
    int16_t r = LoadPal(path.c_str(), pal);
    if (r == 0) throw cannot_open(path);
    if (r != 1) throw Error(path + " is not a palette file (exactly 768 bytes)");
    return palette_of(pal);
}

Indexed read_library_file(const std::string &path, Format format,
                          const std::optional<Palette6> &palette) {
    switch (format) {
        case Format::pcx:
            return read_pcx(path, palette);
        case Format::raw:
        case Format::pic:
            return read_screen(path, format, palette);
        case Format::cel:
            return read_cel(path, palette);
        case Format::spr:
            // value() throws when there is no palette, so callers must supply one for sprite
            // frames, and for raw screens too. The command line enforces the first, and
            // export_picture reads the .pal file for the second.
            return read_spr(path, palette.value());
    }
    throw Error("unknown format");
}

}  // namespace convert

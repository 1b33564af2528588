// pincel-convert as its users run it: a PNG in, a file out that the library's loaders read.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "display.h"
#include "pincel.h"
#include "support/files.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

using testing_support::read_text;

// Eight-bit RGBA pixels, row after row.
struct Picture {
    // rgba holds width * height * 4 bytes without padding; nothing here enforces it, so whoever
    // fills a Picture must size it.
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    // Points at the four bytes of one pixel. x and y must be inside the picture, as nothing is
    // checked; the cast makes the multiplication run in size_t.
    const uint8_t *at(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
};

// What a loader hands back: palette indices and the 6-bit palette.
struct Loaded {
    // Stays 0 until a loader has answered; only 1 means the other fields can be used.
    int16_t result = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    std::vector<int> palette = std::vector<int>(768, 0);
    // Points at the three palette values of the pixel's entry, each 0 to 63 when the loader
    // supplied a palette.
    const int *colour(int x, int y) const {
        return &palette[3 * pixels[static_cast<size_t>(y) * width + x]];
    }
};

// `colours` distinct colours, laid out in diagonal bands so every row holds several;
// pixels where `clear` says so are fully transparent.
Picture banded(int w, int h, int colours, bool grey = false, bool clear = false) {
    Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Bands are 3 pixels wide and 2 rows high, and each pair of rows moves on by 7
            // colours. At (4, 2) the number is 1 + 7 = 8.
            int c = ((x / 3) + 7 * (y / 2)) % colours;
            uint8_t *px = &p.rgba[(static_cast<size_t>(y) * w + x) * 4];
            // In grey the levels spread evenly from 0 to 255; the max keeps a single colour from
            // dividing by zero. In colour, green is 255 - c, so up to 256 numbers give distinct
            // colours. Number 1 is (37, 254, 1).
            px[0] = static_cast<uint8_t>(grey ? c * 255 / std::max(1, colours - 1) : c * 37);
            px[1] = static_cast<uint8_t>(grey ? px[0] : 255 - c);
            px[2] = static_cast<uint8_t>(grey ? px[0] : (c * 91) ^ 0x5A);
            // One pixel in five. All four bytes become 0, so the transparent pixels share a single
            // RGBA value and take one entry in a palette PNG.
            if (clear && (x + y) % 5 == 0)
                px[0] = px[1] = px[2] = px[3] = 0;
            else
                px[3] = 255;
        }
    return p;
}

// Smooth colour everywhere: far more than 256 colours.
Picture gradient(int w, int h, bool clear = false) {
    // Both sides must be at least 2, since the ramps divide by w - 1 and h - 1.
    Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *px = &p.rgba[(static_cast<size_t>(y) * w + x) * 4];
            // Red runs from 60 to 210 across the picture.
            px[0] = static_cast<uint8_t>(60 + 150 * x / (w - 1));
            px[1] = static_cast<uint8_t>(40 + 120 * y / (h - 1));
            px[2] = static_cast<uint8_t>(100 + 40 * std::sin((x + y) * 0.05));
            // The transparent part is a disc around the middle with a radius of a quarter of the
            // height. Its pixels keep their colour bytes, so the converter has to go by alpha and
            // not by colour.
            px[3] = clear && std::hypot(x - w / 2, y - h / 2) < h / 4.0 ? 0 : 255;
        }
    return p;
}

// How the fixture is stored in the PNG file.
struct Encoding {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores
    // and must be unique in its suite.
    const char *name;
    int color_type;
    int bit_depth;
    bool interlaced;
    bool grey_picture;  // the colour type only holds greys
};

// A PNG file being written, closed and freed however the writing ends.
struct PngOut {
    // The members are initialised in the order they are declared, and info is made from png, so
    // png must stay before it. If the file cannot be opened, libpng gets no stream and the caller
    // has to check file before writing.
    explicit PngOut(const std::string &path)
        : file(std::fopen(path.c_str(), "wb")),
          png(png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr)),
          info(png_create_info_struct(png)) {
        if (file) png_init_io(png, file);
    }
    ~PngOut() {
        // libpng's structures go first and the file they write to is closed after them. As a
        // destructor, this also runs when an ASSERT leaves the writing function early.
        png_destroy_write_struct(&png, &info);
        if (file) std::fclose(file);
    }
    FILE *file;
    png_structp png;
    png_infop info;
};

// Returns void because the ASSERT macros leave a function with a plain return. The caller goes on
// after such a failure, though the test is already marked as failed.
void write_png(const std::string &path, const Picture &p, const Encoding &e) {
    PngOut out(path);
    ASSERT_NE(out.file, nullptr) << path;
    png_structp png = out.png;
    png_infop info = out.info;
    ASSERT_EQ(setjmp(png_jmpbuf(png)), 0) << "libpng failed writing " << path;
    png_set_IHDR(png, info, p.width, p.height, e.bit_depth, e.color_type,
                 e.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    std::map<uint32_t, int> index;  // palette pictures: RGBA to entry
    std::vector<png_color> colours;
    std::vector<png_byte> alphas;
    if (e.color_type == PNG_COLOR_TYPE_PALETTE) {
        // Entries are numbered in the order in which their RGBA values first appear. emplace
        // inserts only a new key, so the two lists grow once per distinct value and stay in step
        // with the map.
        for (size_t i = 0; i < p.rgba.size(); i += 4) {
            uint32_t key = uint32_t{p.rgba[i]} << 24 | uint32_t{p.rgba[i + 1]} << 16 |
                           uint32_t{p.rgba[i + 2]} << 8 | p.rgba[i + 3];
            if (index.emplace(key, static_cast<int>(colours.size())).second) {
                colours.push_back({p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]});
                alphas.push_back(p.rgba[i + 3]);
            }
        }
        // The pixels must be able to name every entry: 4 bits allow 16.
        ASSERT_LE(colours.size(), size_t{1} << e.bit_depth);
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
        // Gives each entry its own alpha, which is how a palette PNG holds the transparent colour.
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
    png_write_info(png, info);
    // With packing, libpng takes one byte per sample and squeezes it into 1, 2 or 4 bits, so the
    // rows below are built alike for each depth up to 8.
    if (e.bit_depth < 8) png_set_packing(png);

    // Taken from the header just written and compared with every pixel's sample count, so a colour
    // type that the switch treats wrongly fails at once.
    const int channels = png_get_channels(png, info);
    const int sample_bytes = e.bit_depth == 16 ? 2 : 1;
    // All rows are built before writing, because an interlaced PNG is written in several passes
    // over the whole picture.
    std::vector<std::vector<png_byte>> rows(p.height);
    for (int y = 0; y < p.height; ++y) {
        std::vector<png_byte> &row = rows[y];
        for (int x = 0; x < p.width; ++x) {
            const uint8_t *px = p.at(x, y);
            std::vector<int> samples;
            switch (e.color_type) {
                case PNG_COLOR_TYPE_PALETTE:
                    // The key has to be put together exactly as when the entries were collected;
                    // operator[] would quietly add entry 0 for a key it does not know.
                    samples = {index[uint32_t{px[0]} << 24 | uint32_t{px[1]} << 16 |
                                     uint32_t{px[2]} << 8 | px[3]]};
                    break;
                case PNG_COLOR_TYPE_GRAY:
                    samples = {px[0]};
                    break;
                case PNG_COLOR_TYPE_GRAY_ALPHA:
                    samples = {px[0], px[3]};
                    break;
                case PNG_COLOR_TYPE_RGB:
                    samples = {px[0], px[1], px[2]};
                    break;
                default:
                    samples = {px[0], px[1], px[2], px[3]};
            }
            ASSERT_EQ(static_cast<int>(samples.size()), channels);
            for (int s : samples) {
                // Scales an 8-bit grey down to the PNG's depth. With 16 levels, level 3 is 3 * 255
                // / 15 = 51, and 51 >> 4 gives 3 again. Palette samples are entry numbers already
                // and must not be shifted.
                if (e.color_type != PNG_COLOR_TYPE_PALETTE && e.bit_depth < 8)
                    s >>= 8 - e.bit_depth;  // the picture's greys are multiples of the step
                // 16 bits: s * 257, whose two bytes are both s.
                for (int b = 0; b < sample_bytes; ++b) row.push_back(static_cast<png_byte>(s));
            }
        }
    }
    // These point into the rows' own storage, so the rows must not be changed from here until the
    // image is written.
    std::vector<png_bytep> pointers;
    for (auto &r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
}

const Encoding rgba8{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false};

struct Outcome {
    // -1 also stands for a run that did not end by exiting, a status that no test expects.
    int status = -1;
    std::string err;
    std::string out;
};

class Convert : public ::testing::Test {
  protected:
    std::string path(const std::string &name) const { return (folder_.path() / name).string(); }

    // The palette file screen.pal, of the 6-bit values `pal`.
    std::string screen_palette(const std::vector<uint8_t> &pal) {
        return folder_.file("screen.pal", testing_support::pal_file({.palette = pal}));
    }

    // Returns the path so that the call can stand inside an argument list.
    std::string png(const std::string &name, const Picture &p, const Encoding &e = rgba8) {
        std::string out = path(name);
        write_png(out, p, e);
        return out;
    }

    // Runs the converter with these arguments (single-quoted for the shell).
    Outcome convert(const std::vector<std::string> &args) {
        // PINCEL_CONVERT is the program's path, set from outside this source. The quoting is
        // simple: an argument that itself holds a single quote would break the command.
        std::string cmd = std::string("'") + PINCEL_CONVERT + "'";
        for (const std::string &a : args) cmd += " '" + a + "'";
        // Both streams go to files in the test's own folder. Those names are there while the
        // converter runs, so tests that look through the folder must expect them.
        cmd += " >'" + path("stdout") + "' 2>'" + path("stderr") + "'";
        int status = std::system(cmd.c_str());
        Outcome r;
        // system returns a wait status, not the exit code; the code is valid only if the process
        // exited by itself.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = read_text(path("stderr"));
        r.out = read_text(path("stdout"));
        return r;
    }

    // Protected and not private, because the error tests walk through the folder to look for
    // leftovers.
    testing_support::TempFolder folder_;
};

void copy_palette(const int8_t *from, Loaded &l) {
    for (int i = 0; i < 768; ++i) l.palette[i] = from[i];
}

// Any result but 1 returns before the block is touched, as it may be null then. A 4-byte head
// holds two 16-bit sizes, low byte first, so 320 is stored as 64 and 1; a 2-byte head holds one
// byte for each side. With a null pal, as for sprite frames, the palette stays all 0.
Loaded from_block(int16_t result, const unsigned char *block, int head_bytes, const int8_t *pal) {
    Loaded l;
    l.result = result;
    if (result != 1) return l;
    if (head_bytes == 4) {
        l.width = block[0] | block[1] << 8;
        l.height = block[2] | block[3] << 8;
    } else {
        l.width = block[0];
        l.height = block[1];
    }
    l.pixels.assign(block + head_bytes, block + head_bytes + l.width * l.height);
    if (pal) copy_palette(pal, l);
    return l;
}

// Cuts the w x h corner at the top left out of a page whose rows are 320 bytes apart. It does so
// whatever the result says, so callers must check the result before they trust the pixels.
Loaded from_page(int16_t result, const std::vector<uint8_t> &page, int w, int h,
                 const int8_t *pal) {
    Loaded l;
    l.result = result;
    l.width = w;
    l.height = h;
    for (int y = 0; y < h; ++y)
        l.pixels.insert(l.pixels.end(), page.begin() + y * 320, page.begin() + y * 320 + w);
    copy_palette(pal, l);
    return l;
}

// Each format through the loader its users call.
enum class Loader { load_pcx, carga_pcx, raw, pic_head, pic, cel, spr };

// w and h matter only for load_pcx, which draws onto a page and does not report the picture's
// size; the other formats use their own head or a full screen.
Loaded load(Loader how, const std::string &file, int w = 0, int h = 0) {
    t_paleta pal{};
    std::vector<uint8_t> page(64000, 0);
    // What an image block loader hands over, freed once read.
    auto from_image = [&](int16_t (*loader)(const char *, int8_t *, t_imagen **)) {
        // The block starts null, so freeing it is also correct when the loader failed without
        // allocating. The pixels have been copied into l by then.
        t_imagen *block = nullptr;
        int16_t r = loader(file.c_str(), pal, &block);
        Loaded l = from_block(r, block, 4, pal);
        std::free(block);
        return l;
    };
    switch (how) {
        case Loader::load_pcx:
            // The loader runs while the arguments are evaluated. page and pal are passed by
            // reference and by pointer, so from_page sees what was loaded whatever the order of
            // evaluation.
            return from_page(LoadPcx(file.c_str(), 0, 0, pal, page.data()), page, w, h, pal);
        case Loader::carga_pcx:
            return from_image(CargaPcx);
        case Loader::raw: {
            int16_t r = LoadRaw(file.c_str(), page.data());
            // A raw file has no palette of its own; it is looked for beside the picture, so
            // out.raw goes with out.pal.
            std::string pal_file = fs::path(file).replace_extension(".pal").string();
            int16_t rp = LoadPal(pal_file.c_str(), pal);
            // A failed LoadRaw keeps its own result; otherwise LoadPal's decides, so 1 means that
            // both files were read.
            return from_page(r == 1 ? rp : r, page, 320, 200, pal);
        }
        case Loader::pic_head:
            return from_page(LoadPicHead(file.c_str(), pal, page.data()), page, 320, 200, pal);
        case Loader::pic:
            return from_page(LoadPic(file.c_str(), pal, page.data()), page, 320, 200, pal);
        case Loader::cel:
            return from_image(LoadCel);
        case Loader::spr: {
            unsigned char *frame = nullptr;
            int16_t r = LoadSpr(file.c_str(), &frame);
            // Two head bytes and no palette: sprite frames can only be compared by index.
            Loaded l = from_block(r, frame, 2, nullptr);
            std::free(frame);
            return l;
        }
    }
    return {};
}

// Every opaque pixel shows its own colour to the DAC's precision; transparent ones are 0,
// and opaque ones are not when entry 0 is `held`. Without a palette (sprite frames), each
// colour must keep one index of its own.
void expect_exact(const Picture &src, const Loaded &got, bool with_palette = true,
                  bool held = false) {
    // The sizes are asserted before the loop, as it indexes got.pixels with the source's width and
    // height.
    ASSERT_EQ(got.result, 1);
    ASSERT_EQ(got.width, src.width);
    ASSERT_EQ(got.height, src.height);
    // Used only without a palette. The two maps together demand one index per colour and one
    // colour per index; a single map would miss two colours merged into one index, or one colour
    // split over two.
    std::map<uint32_t, uint8_t> index_of;
    std::map<uint8_t, uint32_t> colour_of;
    int wrong = 0;
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            const uint8_t *want = src.at(x, y);
            uint8_t index = got.pixels[static_cast<size_t>(y) * src.width + x];
            uint32_t rgb = uint32_t{want[0]} << 16 | uint32_t{want[1]} << 8 | want[2];
            bool ok;
            if (want[3] == 0) {
                // Needed whether or not colour 0 is held: a transparent pixel is index 0 in each
                // format.
                ok = index == 0;
            } else if (held && index == 0) {
                ok = false;
            } else if (with_palette) {
                const int *shown = got.colour(x, y);
                // The DAC takes 6 bits per channel, so 37 must be shown as 37 >> 2 = 9.
                ok = shown[0] == want[0] >> 2 && shown[1] == want[1] >> 2 &&
                     shown[2] == want[2] >> 2;
            } else {
                // emplace keeps an entry that exists and returns it, so first->second is the
                // partner seen first, and any later pixel must agree with it.
                ok = index_of.emplace(rgb, index).first->second == index &&
                     colour_of.emplace(index, rgb).first->second == rgb;
            }
            // Reports the first three wrong pixels only; the total is checked after the loop.
            if (!ok && ++wrong <= 3) ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        }
    EXPECT_EQ(wrong, 0);
}

struct FormatCase {
    // Used as the suffix of the test's name, so letters, digits and underscores only.
    const char *name;
    const char *file;
    std::vector<std::string> options;
    Loader loader;
    int width, height;
    int file_size;   // 0: not fixed
    bool zero_held;  // image blocks and sprites keep colour 0 off opaque pixels
};

class ConvertRoundTrip : public Convert, public ::testing::WithParamInterface<FormatCase> {};

// 200 colours keep their exact values; odd widths reach the PCX writer's line padding.
// Image blocks and sprite frames keep colour 0, their transparent colour, to themselves.
TEST_P(ConvertRoundTrip, KeepsEveryColourOfAFewColourPicture) {
    const FormatCase &c = GetParam();
    // 200 colours leave free entries, so holding back entry 0 never forces a colour to be merged.
    Picture src = banded(c.width, c.height, 200);
    std::vector<std::string> args = c.options;
    // Options come first, then the input, then the output.
    args.push_back(png("in.png", src));
    args.push_back(path(c.file));
    Outcome r = convert(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // A sprite frame's colours are the screen's: without its palette they cannot be kept.
    if (c.loader == Loader::spr)
        EXPECT_NE(r.err.find("warning: a sprite frame holds no palette"), std::string::npos);
    else
        EXPECT_EQ(r.err, "");
    if (c.file_size) {
        // Compared only where the size follows from the format; a PCX file is run-length coded, so
        // its size depends on the picture.
        EXPECT_EQ(fs::file_size(path(c.file)), static_cast<uintmax_t>(c.file_size));
    }
    Loaded got = load(c.loader, path(c.file), c.width, c.height);
    expect_exact(src, got, c.loader != Loader::spr, c.zero_held);
}

// The fixed sizes are sums: 64800 is a 32-byte head, 768 palette bytes and 64000 pixels, and
// --no-header takes the 32 away, giving 64768. The 37 x 23 CEL file is 32 + 768 + 851 = 1651
// bytes. CelByFormat shows that --format decides when the extension says nothing.
INSTANTIATE_TEST_SUITE_P(
    Formats, ConvertRoundTrip,
    ::testing::Values(
        FormatCase{"LoadPcx", "out.pcx", {}, Loader::load_pcx, 101, 61, 0, true},
        FormatCase{"CargaPcx", "out.pcx", {}, Loader::carga_pcx, 320, 200, 0, true},
        FormatCase{"Raw", "out.raw", {}, Loader::raw, 320, 200, 64000, false},
        FormatCase{"PicHead", "out.pic", {}, Loader::pic_head, 320, 200, 64800, false},
        FormatCase{"Pic", "out.pic", {"--no-header"}, Loader::pic, 320, 200, 64768, false},
        FormatCase{"Cel", "out.cel", {}, Loader::cel, 37, 23, 32 + 768 + 37 * 23, true},
        FormatCase{
            "CelByFormat", "out.bin", {"--format", "cel"}, Loader::cel, 1, 1, 32 + 768 + 1, true},
        FormatCase{"Spr", "out.spr", {}, Loader::spr, 255, 3, 2 + 255 * 3, true}),
    [](const auto &info) { return std::string(info.param.name); });

// 256 distinct colours in six bits, entry 0 black: the palette a program has set.
std::vector<uint8_t> distinct_palette() {
    std::vector<uint8_t> pal(768);
    // Red counts within a group of 64 and green steps by 21 from group to group, so the pair is
    // unique for each entry. Entry 200 is red 8, green 63, blue 7400 % 64 = 40.
    for (int e = 0; e < 256; ++e) {
        pal[3 * e] = static_cast<uint8_t>(e % 64);
        pal[3 * e + 1] = static_cast<uint8_t>(e / 64 * 21);
        pal[3 * e + 2] = static_cast<uint8_t>(e * 37 % 64);
    }
    return pal;
}

// A picture drawn with entries 1 to 200 of `pal`, every fifth pixel transparent, and the
// entry each pixel is (0 for the transparent ones).
struct Drawn {
    // Both members describe the same pixels in the same order, row after row, so index[i] belongs
    // to the four bytes at rgba[4 * i].
    Picture picture;
    std::vector<uint8_t> index;
};

Drawn drawn_with(const std::vector<uint8_t> &pal, int w, int h) {
    Drawn d{{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)}, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Entries 201 to 255 are never drawn, so a converter that rebuilt the palette from the
            // colours in use would not give back the one it was handed.
            int k = (x + y) % 5 == 0 ? 0 : 1 + ((x / 3) + 7 * (y / 2)) % 200;
            uint8_t *px = &d.picture.rgba[(static_cast<size_t>(y) * w + x) * 4];
            // Widens the 6-bit value to the 8 bits of a PNG, so that converting the picture can
            // arrive at exactly the same entry.
            for (int c = 0; c < 3; ++c) px[c] = k ? pc::expand6(pal[3 * k + c]) : 0;
            px[3] = k ? 255 : 0;
            d.index.push_back(static_cast<uint8_t>(k));
        }
    return d;
}

// A PNG as an editor opens it: its colours, and whether it is a palette picture and of how
// many entries.
struct PngRead {
    // Stays false if the file cannot be opened or decoded; the other fields count only when it is
    // true.
    bool ok = false;
    bool colour_map = false;
    int entries = 0;
    Picture picture;
};

PngRead read_png(const std::string &path) {
    PngRead r;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return r;
    // Has to be read before format is overwritten below: until then it describes the file,
    // afterwards the pixels asked for.
    r.colour_map = image.format & PNG_FORMAT_FLAG_COLORMAP;
    r.entries = static_cast<int>(image.colormap_entries);
    image.format = PNG_FORMAT_RGBA;
    r.picture.width = static_cast<int>(image.width);
    r.picture.height = static_cast<int>(image.height);
    // The size is worked out from image.format, so RGBA must have been chosen by now.
    r.picture.rgba.resize(PNG_IMAGE_SIZE(image));
    r.ok = png_image_finish_read(&image, nullptr, r.picture.rgba.data(), 0, nullptr);
    png_image_free(&image);
    return r;
}

class ConvertBothWays : public Convert, public ::testing::WithParamInterface<FormatCase> {};

// Drawn with the colours of a palette and converted against it, a picture is those entries in
// every format. The file made back into a PNG shows them (colour 0 transparent where it
// stood for transparent pixels), and that PNG converted against the palette again loads as
// the same file.
TEST_P(ConvertBothWays, AgainstAPaletteAndBackToPng) {
    const FormatCase &c = GetParam();
    const std::vector<uint8_t> pal = distinct_palette();
    const std::string pal_file = screen_palette(pal);
    const Drawn drawn = drawn_with(pal, c.width, c.height);
    const bool sprite = c.loader == Loader::spr;
    // Keeps the extension, because the converter picks the format by it. The new stem also gives a
    // raw file its own palette file, again.pal, so the second load cannot pass by reading the
    // first one's out.pal.
    const std::string again = "again" + fs::path(c.file).extension().string();

    // Converts against the palette file and loads the result. Nothing may appear on standard
    // error, not even the sprite warning, as the palette is given.
    auto to_format = [&](const std::string &in, const std::string &out) {
        std::vector<std::string> args = c.options;
        for (const std::string &a : {std::string("--palette"), pal_file, in, path(out)})
            args.push_back(a);
        Outcome r = convert(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return load(c.loader, path(out), c.width, c.height);
    };
    Loaded first = to_format(png("in.png", drawn.picture), c.file);
    ASSERT_EQ(first.result, 1);
    // Compared by index, not by colour: each pixel must come out as the very entry it was drawn
    // with.
    EXPECT_EQ(first.pixels, drawn.index);
    if (!sprite) {
        // The whole palette has to be stored, including the 55 entries that the picture does not
        // use.
        EXPECT_EQ(first.palette, std::vector<int>(pal.begin(), pal.end()));
    }

    std::vector<std::string> back = {path(c.file), path("back.png")};
    // A sprite file cannot say what its indices look like, so the way back to PNG needs the
    // palette too.
    if (sprite) back.insert(back.begin(), {"--palette", pal_file});
    Outcome r = convert(back);
    ASSERT_EQ(r.status, 0) << r.err;
    PngRead shown = read_png(path("back.png"));
    ASSERT_TRUE(shown.ok);
    // The PNG must be a palette picture with all 256 entries, used or not, so that an editor still
    // offers the program's whole palette.
    EXPECT_TRUE(shown.colour_map);
    EXPECT_EQ(shown.entries, 256);
    ASSERT_EQ(shown.picture.width, c.width);
    ASSERT_EQ(shown.picture.height, c.height);
    int wrong = 0;
    for (size_t i = 0; i < drawn.index.size(); ++i) {
        const uint8_t *got = &shown.picture.rgba[4 * i];
        const int k = drawn.index[i];
        // Where colour 0 stands for transparency it must come back transparent. In the full-screen
        // formats a 0 is an ordinary pixel, so it comes back opaque in entry 0's colour, which is
        // black.
        bool ok = c.zero_held && k == 0 ? got[3] == 0
                                        : got[3] == 255 && got[0] == pc::expand6(pal[3 * k]) &&
                                              got[1] == pc::expand6(pal[3 * k + 1]) &&
                                              got[2] == pc::expand6(pal[3 * k + 2]);
        if (!ok && ++wrong <= 3) ADD_FAILURE() << "pixel " << i << " of entry " << k;
    }
    EXPECT_EQ(wrong, 0);

    // The second trip starts from the PNG the converter made itself, and must end in the same
    // pixels and palette.
    Loaded second = to_format(path("back.png"), again);
    ASSERT_EQ(second.result, 1);
    EXPECT_EQ(second.pixels, first.pixels);
    EXPECT_EQ(second.palette, first.palette);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ConvertBothWays,
    ::testing::Values(FormatCase{"Pcx", "out.pcx", {}, Loader::carga_pcx, 101, 61, 0, true},
                      FormatCase{"Raw", "out.raw", {}, Loader::raw, 320, 200, 0, false},
                      FormatCase{"PicHead", "out.pic", {}, Loader::pic_head, 320, 200, 0, false},
                      FormatCase{
                          "Pic", "out.pic", {"--no-header"}, Loader::pic, 320, 200, 0, false},
                      FormatCase{"Cel", "out.cel", {}, Loader::cel, 37, 23, 0, true},
                      FormatCase{"Spr", "out.spr", {}, Loader::spr, 255, 3, 0, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A red and yellow ship over a picture whose palette has neither: against that palette, given
// as a palette file or as the picture itself, each colour becomes the entry nearest to it.
TEST_F(Convert, DrawsASpriteInTheNearestColoursOfTheScreensPalette) {
    std::vector<uint8_t> pal = distinct_palette();
    // Pure red is (63, 0, 0) in six bits. By squared distance, (60, 2, 1) is 9 + 4 + 1 = 14 away,
    // while entry 63, which has full red, is 27 * 27 = 729 away for its blue. Pure yellow is 4 + 9
    // + 9 = 22 away from (61, 60, 3). Entries 77 and 150 are therefore clear winners.
    const uint8_t dark_red[] = {60, 2, 1}, dull_yellow[] = {61, 60, 3};
    std::copy(std::begin(dark_red), std::end(dark_red), pal.begin() + 3 * 77);
    std::copy(std::begin(dull_yellow), std::end(dull_yellow), pal.begin() + 3 * 150);
    screen_palette(pal);
    // Makes a PCX picture that carries the same palette, to serve as the second kind of source
    // below.
    ASSERT_EQ(convert({"--palette", path("screen.pal"),
                       png("screen.png", drawn_with(pal, 320, 200).picture), path("screen.pcx")})
                  .status,
              0);

    Picture ship{12, 8, std::vector<uint8_t>(12 * 8 * 4, 0)};
    std::vector<uint8_t> want;
    for (int i = 0; i < 12 * 8; ++i) {
        uint8_t *px = &ship.rgba[4 * static_cast<size_t>(i)];
        int part = i % 3;  // clear, red, yellow
        px[0] = part ? 255 : 0;
        px[1] = part == 2 ? 255 : 0;
        px[3] = part ? 255 : 0;
        // The clear pixels must be 0, and red and yellow the two entries placed above.
        want.push_back(part == 0 ? 0 : part == 1 ? 77 : 150);
    }
    const std::string in = png("ship.png", ship);

    // Without a palette the frame is still written and the exit status is 0; the lost colours are
    // only a warning.
    Outcome r = convert({in, path("plain.spr")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: a sprite frame holds no palette"), std::string::npos) << r.err;
    // Both sources write the same ship1.spr, which is read back within each turn, so the second
    // run also shows that an existing file is replaced.
    for (const std::string source : {"screen.pal", "screen.pcx"}) {
        r = convert({"--palette", path(source), in, path("ship1.spr")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << source;
        EXPECT_EQ(load(Loader::spr, path("ship1.spr")).pixels, want) << source;
    }
}

// A picture of exactly 256 colours keeps them all, even where colour 0 would be held back;
// one of 256 colours and transparent pixels cannot, and is quantised.
TEST_F(Convert, KeepsAll256ColoursOfAnOpaquePicture) {
    Picture src = banded(320, 200, 256);
    Outcome r = convert({"--verbose", png("in.png", src), path("out.pcx")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("256 colours, kept exactly"), std::string::npos) << r.err;
    // held stays false here: 256 opaque colours need all the entries, so some opaque pixels have
    // to use 0.
    expect_exact(src, load(Loader::carga_pcx, path("out.pcx")));

    // Transparency needs entry 0 for itself, which leaves 255 entries for 256 colours.
    r = convert(
        {"--verbose", png("clear.png", banded(320, 200, 256, false, true)), path("clear.pcx")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("quantised"), std::string::npos) << r.err;
}

// A PCX file's palette is 8-bit and follows a 0x0C byte; the 6-bit files' is value >> 2.
TEST_F(Convert, StoresPalettesIn8BitsForPcxAnd6BitsElsewhere) {
    Picture src = banded(30, 20, 3);  // red 0, 37, 74: the low two bits count
    std::string in = png("in.png", src);
    ASSERT_EQ(convert({in, path("a.pcx")}).status, 0);
    // The picture is 30 x 20 and a raw file must be a full screen, hence --pad. The palette lands
    // beside it in a.pal.
    ASSERT_EQ(convert({"--pad", in, path("a.raw")}).status, 0);
    std::string pcx = read_text(path("a.pcx"));
    std::string pal = read_text(path("a.pal"));
    ASSERT_EQ(pal.size(), 768u);
    ASSERT_GT(pcx.size(), 769u);
    // The last 768 bytes are the palette, so its marker is the byte just before them.
    EXPECT_EQ(pcx[pcx.size() - 769], 0x0C);
    // Collects the palette's entries as colours, without their order, since the test does not care
    // which entry a colour got. The shift brings 6-bit values back to the 8-bit scale: 37 is
    // stored as 9 and read as 36.
    auto entries = [](const std::string &bytes, int shift) {
        std::set<std::vector<int>> all;
        for (size_t e = 0; e + 2 < bytes.size(); e += 3)
            all.insert({static_cast<uint8_t>(bytes[e]) << shift,
                        static_cast<uint8_t>(bytes[e + 1]) << shift,
                        static_cast<uint8_t>(bytes[e + 2]) << shift});
        return all;
    };
    std::set<std::vector<int>> in_pcx = entries(pcx.substr(pcx.size() - 768), 0);
    std::set<std::vector<int>> in_pal = entries(pal, 2);
    // The PCX palette must hold each colour unchanged, while the .pal file holds it with its two
    // low bits cleared. Transparent pixels do not come into it, as this picture has none.
    for (size_t i = 0; i < src.rgba.size(); i += 4) {
        const uint8_t *c = &src.rgba[i];
        EXPECT_TRUE(in_pcx.count({c[0], c[1], c[2]}));
        EXPECT_TRUE(in_pal.count({c[0] >> 2 << 2, c[1] >> 2 << 2, c[2] >> 2 << 2}));
    }
}

// Version 5, RLE, one 8-bit plane, scan lines of an even length; runs of one colour
// longer than a packet holds are split, and stay within their scan line.
TEST_F(Convert, WritesZSoftVersion5WithEvenScanLines) {
    Picture src = banded(101, 61, 1);
    // Only red is overwritten, by the row number times 4, at most 60 * 4 = 240. Each row is then
    // one colour, different from the row above, which makes the longest possible runs within a
    // line.
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) src.rgba[(y * src.width + x) * 4] = uint8_t(y * 4);
    ASSERT_EQ(convert({png("in.png", src), path("out.pcx")}).status, 0);
    std::string file = read_text(path("out.pcx"));
    ASSERT_GE(file.size(), sizeof(PcxHead));
    PcxHead head;
    std::memcpy(&head, file.data(), sizeof head);
    EXPECT_EQ(head.Fabricante, 10);
    EXPECT_EQ(head.Version, 5);
    EXPECT_EQ(head.Compresion, 1);
    EXPECT_EQ(head.BPP, 8);
    EXPECT_EQ(head.Numero_planos, 1);
    EXPECT_EQ(head.xmin, 0);
    EXPECT_EQ(head.ymin, 0);
    // xmax and ymax are the last column and row, not the size: 101 x 61 gives 100 and 60.
    EXPECT_EQ(head.xmax, 100);
    EXPECT_EQ(head.ymax, 60);
    // 101 rounded up to an even number; the extra byte is padding and no part of the picture.
    EXPECT_EQ(head.Bytes_por_linea, 102);
    // A line: runs of 63 and 38 pixels, two bytes each, then the pad byte alone.
    EXPECT_EQ(file.size(), sizeof head + 61 * 5 + 1 + 768);
    expect_exact(src, load(Loader::load_pcx, path("out.pcx"), 101, 61));
}

class ConvertPngKinds : public Convert, public ::testing::WithParamInterface<Encoding> {};

// However the PNG stores the picture, the same colours come out.
TEST_P(ConvertPngKinds, ReadsEveryKindOfPng) {
    const Encoding &e = GetParam();
    // A palette PNG has no alpha channel, but its entries can carry alpha, so it is tested with
    // transparent pixels too.
    bool alpha = e.color_type & PNG_COLOR_MASK_ALPHA || e.color_type == PNG_COLOR_TYPE_PALETTE;
    // A palette PNG spends one entry on the transparent colour.
    int levels = e.bit_depth < 8 ? (1 << e.bit_depth) - (alpha ? 1 : 0) : 200;
    Picture src = banded(45, 29, levels, e.grey_picture, alpha);
    std::string in = png("in.png", src, e);
    Outcome r = convert({in, path("out.pcx")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Greys, 16-bit samples and interlaced rows are all held to the same test: the colours of the
    // source picture to 6 bits.
    expect_exact(src, load(Loader::carga_pcx, path("out.pcx")));
}

// The last flag has to be true for the grey types, as write_png stores only the red byte of each
// pixel for them.
INSTANTIATE_TEST_SUITE_P(
    Png, ConvertPngKinds,
    ::testing::Values(Encoding{"palette8", PNG_COLOR_TYPE_PALETTE, 8, false, false},
                      Encoding{"palette4", PNG_COLOR_TYPE_PALETTE, 4, false, false},
                      Encoding{"grey1", PNG_COLOR_TYPE_GRAY, 1, false, true},
                      Encoding{"grey4", PNG_COLOR_TYPE_GRAY, 4, false, true},
                      Encoding{"grey8", PNG_COLOR_TYPE_GRAY, 8, false, true},
                      Encoding{"grey16", PNG_COLOR_TYPE_GRAY, 16, false, true},
                      Encoding{"greyalpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, true},
                      Encoding{"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
                      Encoding{"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
                      Encoding{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
                      Encoding{"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
                      Encoding{"rgb8interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
                      Encoding{"palette8interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Mean error of the shown colours against the source, in 8-bit steps, over squares of
// `block` pixels: what the eye sees from a distance.
double mean_error(const Picture &src, const Loaded &got, int block) {
    // Partial squares at the right and bottom edges are left out. The picture must hold at least
    // one whole square, or n stays 0.
    double sum = 0;
    int n = 0;
    for (int by = 0; by + block <= src.height; by += block)
        for (int bx = 0; bx + block <= src.width; bx += block)
            for (int c = 0; c < 3; ++c) {
                // Differences are added with their sign and only the sum is made positive, so
                // errors of +4 and -4 in one square cancel. That is what dithering aims for. With
                // block 1 nothing can cancel, and the result is the plain error per pixel.
                double diff = 0;
                for (int y = by; y < by + block; ++y)
                    for (int x = bx; x < bx + block; ++x)
                        diff += got.colour(x, y)[c] * 255.0 / 63 - src.at(x, y)[c];
                sum += std::abs(diff) / (block * block);
                ++n;
            }
    return sum / n;
}

// A picture of many colours gets a palette that keeps it close to the original, and
// dithering keeps the local average closer still.
TEST_F(Convert, QuantisesManyColoursClosely) {
    Picture src = gradient(320, 200);
    std::string in = png("in.png", src);
    std::map<std::string, Loaded> shown;
    // One run with the converter's default, which dithers, and one with dithering switched off;
    // the results are kept under the option's text.
    for (std::string dither : {"", "--no-dither"}) {
        std::vector<std::string> args = {in, path("out.raw")};
        if (!dither.empty()) args.insert(args.begin(), dither);
        Outcome r = convert(args);
        ASSERT_EQ(r.status, 0) << r.err;
        shown[dither] = load(Loader::raw, path("out.raw"));
        ASSERT_EQ(shown[dither].result, 1);
        // With far more colours than entries, all 256 must be put to use. A raw file has no
        // transparent colour, so 0 is among them.
        EXPECT_EQ(
            std::set<uint8_t>(shown[dither].pixels.begin(), shown[dither].pixels.end()).size(),
            256u);
        // Each pixel by itself may be off by less than 5 steps of 255 on average, dithered or not.
        EXPECT_LT(mean_error(src, shown[dither], 1), 5.0) << dither;
    }
    EXPECT_LT(mean_error(src, shown[""], 4), 1.5);
    // Over squares of 4 x 4 pixels the dithered picture must beat the plain one, or the dithering
    // brings nothing.
    EXPECT_LT(mean_error(src, shown[""], 4), mean_error(src, shown["--no-dither"], 4));
}

// In a sprite frame colour 0 is transparent: only transparent pixels may use it, also after
// quantisation.
TEST_F(Convert, KeepsColourZeroForTransparentPixelsOnly) {
    for (bool many : {false, true}) {
        // 255 colours and the transparent one fill the 256 entries exactly, so this is the
        // tightest case that can still be kept; the gradient has too many colours and takes the
        // quantising path.
        Picture src = many ? gradient(120, 90, true) : banded(120, 90, 255, false, true);
        Outcome r = convert({png("in.png", src), path("out.spr")});
        ASSERT_EQ(r.status, 0) << r.err;
        Loaded got = load(Loader::spr, path("out.spr"));
        ASSERT_EQ(got.result, 1);
        int wrong = 0;
        // Counts disagreement in both directions: a transparent pixel that is not 0, and an opaque
        // one that is.
        for (int y = 0; y < src.height; ++y)
            for (int x = 0; x < src.width; ++x)
                wrong += (src.at(x, y)[3] == 0) != (got.pixels[y * src.width + x] == 0);
        EXPECT_EQ(wrong, 0) << (many ? "quantised" : "exact");
    }
}

struct SizeCase {
    const char *name;
    int width, height;
    const char *file;
    std::vector<std::string> options;
    Loader loader;
    // A width of 0 marks a refusal, and only then is message compared. For the full-screen formats
    // these are the size of the scaled picture inside the 320 x 200 page.
    int out_width, out_height;  // 0: refused
    const char *message;        // what the refusal names
};

class ConvertSizes : public Convert, public ::testing::WithParamInterface<SizeCase> {};

// Pictures that do not fit are refused with the limit named, or scaled with --fit.
TEST_P(ConvertSizes, RefusesOrFitsPicturesThatDoNotFit) {
    const SizeCase &c = GetParam();
    std::vector<std::string> args = c.options;
    args.push_back(png("in.png", banded(c.width, c.height, 40)));
    args.push_back(path(c.file));
    Outcome r = convert(args);
    // A refusal must leave no output file behind, not even a partial one.
    if (c.out_width == 0) {
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(path(c.file)));
        return;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    Loaded got = load(c.loader, path(c.file), 320, 200);
    ASSERT_EQ(got.result, 1);
    if (c.loader == Loader::carga_pcx || c.loader == Loader::spr) {
        EXPECT_EQ(got.width, c.out_width);
        EXPECT_EQ(got.height, c.out_height);
    } else {
        // A full screen: the picture in the middle, colour 0 (black) on either side.
        int left = (320 - c.out_width) / 2, top = (200 - c.out_height) / 2;
        // The margins are halves rounded down: a 100 x 50 picture starts at column 110 and row 75.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                // With a border, 0 must be found outside the picture and nowhere inside it. A
                // picture that fills the screen is not checked, as it may use colour 0 itself.
                bool inside =
                    x >= left && x < left + c.out_width && y >= top && y < top + c.out_height;
                // With a border, colour 0 is the border's alone.
                if (!inside || c.out_width < 320 || c.out_height < 200) {
                    ASSERT_EQ(got.pixels[y * 320 + x] != 0, inside) << x << ", " << y;
                }
            }
        // The OR of the three channels is 0 only if each of them is, so entry 0 must be black when
        // it serves as the border.
        if (c.out_width < 320 || c.out_height < 200) {
            EXPECT_EQ(got.palette[0] | got.palette[1] | got.palette[2], 0);
        }
    }
}

// Scaling keeps the proportions and rounds: 400 x 300 is limited by its height, 200 / 300, which
// makes the width 266.67 and so 267. For PCX, --fit only shrinks, so 50 x 40 stays as it is. For
// the full-screen formats it also enlarges, 100 x 50 by 3.2 to 320 x 160, and 100 x 400 is limited
// by its height to 50 x 200.
INSTANTIATE_TEST_SUITE_P(
    Limits, ConvertSizes,
    ::testing::Values(
        SizeCase{"PcxTooWide", 321, 200, "out.pcx", {}, Loader::carga_pcx, 0, 0, "320 x 200"},
        SizeCase{"PcxTooHigh", 320, 201, "out.pcx", {}, Loader::carga_pcx, 0, 0, "320 x 200"},
        SizeCase{"PcxFit", 400, 300, "out.pcx", {"--fit"}, Loader::carga_pcx, 267, 200, ""},
        SizeCase{"PcxFitKeepsSmall", 50, 40, "out.pcx", {"--fit"}, Loader::carga_pcx, 50, 40, ""},
        SizeCase{"CelTooLarge", 330, 10, "out.cel", {}, Loader::cel, 0, 0, "320 x 200"},
        SizeCase{"SprTooLarge", 300, 100, "out.spr", {}, Loader::spr, 0, 0, "255 x 255"},
        SizeCase{"SprFit", 300, 100, "out.spr", {"--fit"}, Loader::spr, 255, 85, ""},
        SizeCase{"RawTooSmall", 100, 50, "out.raw", {}, Loader::raw, 0, 0, "exactly 320 x 200"},
        SizeCase{
            "PicTooLarge", 640, 400, "out.pic", {}, Loader::pic_head, 0, 0, "exactly 320 x 200"},
        SizeCase{"RawPad", 100, 50, "out.raw", {"--pad"}, Loader::raw, 100, 50, ""},
        SizeCase{"RawFit", 100, 50, "out.raw", {"--fit"}, Loader::raw, 320, 160, ""},
        SizeCase{"PicFit", 640, 400, "out.pic", {"--fit"}, Loader::pic_head, 320, 200, ""},
        SizeCase{"PicFitTall", 100, 400, "out.pic", {"--fit"}, Loader::pic_head, 50, 200, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// A padded picture keeps its pixels unscaled where the library centres an image block.
TEST_F(Convert, PadsWithThePictureUnchangedInTheMiddle) {
    Picture src = banded(101, 61, 50);
    ASSERT_EQ(convert({"--pad", png("in.png", src), path("out.pic")}).status, 0);
    Loaded page = load(Loader::pic_head, path("out.pic"));
    // The copy keeps the page's result and palette; size and pixels are then replaced by the part
    // where the picture should be.
    Loaded inner = page;
    inner.width = src.width;
    inner.height = src.height;
    inner.pixels.clear();
    // The margins are (320 - 101) / 2 = 109 and (200 - 61) / 2 = 69, both rounded down.
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            inner.pixels.push_back(page.pixels[(69 + y) * 320 + 109 + x]);
    expect_exact(src, inner);
}

// A PNG of one-bit black pixels, cheap to write at any size.
void write_blank_png(const std::string &path, int w, int h) {
    // Writes straight through libpng and not with write_png, which would need four bytes per pixel
    // in memory.
    PngOut out(path);
    ASSERT_NE(out.file, nullptr) << path;
    ASSERT_EQ(setjmp(png_jmpbuf(out.png)), 0) << "libpng failed writing " << path;
    png_set_IHDR(out.png, out.info, w, h, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(out.png, out.info);
    // Eight pixels to a byte, rounded up: 100 pixels take 13 bytes. The same row is written h
    // times, so memory does not grow with the height.
    std::vector<png_byte> row(static_cast<size_t>(w + 7) / 8, 0);
    for (int y = 0; y < h; ++y) png_write_row(out.png, row.data());
    png_write_end(out.png, nullptr);
}

// A valid PNG beyond the converter's limits, whether by a side or by its area, is named too
// large, with --fit too; one just within them is scaled down.
TEST_F(Convert, NamesPicturesBeyondItsLimitsTooLarge) {
    struct Case {
        int width, height;
        bool converts;
    };
    // 10000 x 8000 has sides that are no longer than the accepted 16384 but an area of 80 million
    // pixels, so only the area can rule it out. The case that converts must stay last: it leaves
    // out.pcx in the folder, which the refused ones check to be absent.
    const Case cases[] = {
        {20000, 100, false}, {100, 20000, false}, {10000, 8000, false}, {16384, 4, true}};
    for (const Case &c : cases) {
        std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
        SCOPED_TRACE(size);
        write_blank_png(path("in.png"), c.width, c.height);
        Outcome r = convert({"--fit", path("in.png"), path("out.pcx")});
        if (c.converts) {
            EXPECT_EQ(r.status, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        // The message has to give the picture's real size, so the header was read and the file was
        // not taken for a damaged one.
        EXPECT_NE(r.err.find(size + " pixels, too large to convert"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(path("out.pcx")));
    }
}

struct ErrorCase {
    const char *name;
    std::vector<std::string> args;  // "IN" stands for a good PNG, "@" prefixes a path
    // 1 when a file cannot be read, used or written, 2 when the command line itself is wrong.
    int status;
    const char *message;
};

class ConvertErrors : public Convert, public ::testing::WithParamInterface<ErrorCase> {};

// Every failure says what went wrong on standard error, writes nothing and ends non-zero.
TEST_P(ConvertErrors, ReportsClearly) {
    const ErrorCase &c = GetParam();
    std::string good = png("good.png", banded(10, 10, 4));
    {
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before the converter runs.
        std::ofstream(path("text.png")) << "this is not a picture\n";
        std::ofstream(path("text.pcx")) << "this is not a picture\n";
        std::string head = read_text(good);
        // Half of a good PNG still starts with the PNG signature, so it must be reported as
        // damaged and not as another kind of file.
        std::ofstream(path("cut.png"), std::ios::binary) << head.substr(0, head.size() / 2);
    }
    std::vector<std::string> args;
    // Turns the placeholders into real paths, which are not known when the table of cases is
    // built.
    for (const std::string &a : c.args)
        args.push_back(a == "IN" ? good : a[0] == '@' ? path(a.substr(1)) : a);
    Outcome r = convert(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // The stem is compared, not the name, so that out.pal beside out.raw is caught as well. This
    // covers the case where the picture could be written but its palette could not.
    for (const auto &entry : fs::directory_iterator(folder_.path()))
        EXPECT_NE(entry.path().stem(), "out") << entry.path();
}

// in.spr and in.pcx are never created. Those cases still expect status 2, so the converter has to
// refuse the options before it tries to open the input. text.png doubles as a palette file of the
// wrong length, having 22 bytes and not 768.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertErrors,
    ::testing::Values(
        ErrorCase{"MissingFile", {"@none.png", "@out.pcx"}, 1, "cannot open"},
        ErrorCase{"NotAPng", {"@text.png", "@out.pcx"}, 1, "is not a PNG file"},
        ErrorCase{"CutPng", {"@cut.png", "@out.pcx"}, 1, "damaged PNG"},
        ErrorCase{"UnknownExtension", {"IN", "@out.bmp"}, 2, "cannot tell the format"},
        ErrorCase{"UnknownFormat", {"--format", "gif", "IN", "@out.pcx"}, 2, "unknown format"},
        ErrorCase{"UnknownOption", {"--sharpen", "IN", "@out.pcx"}, 2, "unknown option"},
        ErrorCase{"NoOutput", {"IN"}, 2, "one input PNG and one output"},
        ErrorCase{"HeaderlessPcx", {"--no-header", "IN", "@out.pcx"}, 2, "for PIC files"},
        ErrorCase{"Unwritable", {"IN", "@missing/dir/out.pcx"}, 1, "cannot write"},
        ErrorCase{"UnwritablePalette",
                  {"--pad", "IN", "@out.raw", "--palette-out", "@missing/out.pal"},
                  1,
                  "cannot write"},
        ErrorCase{"MissingPalette", {"--palette", "@none.pal", "IN", "@out.spr"}, 1, "cannot open"},
        ErrorCase{"PaletteNot768Bytes",
                  {"--palette", "@text.png", "IN", "@out.pcx"},
                  1,
                  "is not a palette file"},
        ErrorCase{"PaletteOfADamagedPcx",
                  {"--palette", "@text.pcx", "IN", "@out.pcx"},
                  1,
                  "gives no palette"},
        ErrorCase{"DamagedPcxToPng", {"@text.pcx", "@out.png"}, 1, "not a 256-colour ZSoft PCX"},
        ErrorCase{"MissingPcxToPng", {"@none.pcx", "@out.png"}, 1, "cannot open"},
        ErrorCase{"SpriteToPngWithoutPalette", {"@in.spr", "@out.png"}, 2, "holds no palette"},
        ErrorCase{"PngToPng", {"IN", "@out.png"}, 2, "a PNG is made from"},
        ErrorCase{"FitToPng", {"--fit", "@in.pcx", "@out.png"}, 2, "only --palette"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Convert, HelpNamesEveryFormat) {
    // Help was asked for, so it goes to standard output with status 0, unlike the usage errors
    // above.
    Outcome r = convert({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char *word :
         {"Usage", ".pcx", ".raw", ".pic", ".cel", ".spr", ".png", "--fit", "--pad", "--palette"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

// The palette file goes beside the raw file unless named.
TEST_F(Convert, NamesThePaletteFile) {
    std::string in = png("in.png", banded(320, 200, 9));
    // With no name given, the palette file takes the picture's name with the extension .pal.
    ASSERT_EQ(convert({in, path("screen.raw")}).status, 0);
    EXPECT_EQ(fs::file_size(path("screen.pal")), 768u);
    // The given name replaces the default one, so no other.pal may appear as well.
    ASSERT_EQ(convert({"--palette-out", path("colours.bin"), in, path("other.raw")}).status, 0);
    EXPECT_EQ(fs::file_size(path("colours.bin")), 768u);
    EXPECT_FALSE(fs::exists(path("other.pal")));
}

}  // namespace

// Any PNG into 8-bit RGBA with libpng's own transforms.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "picture.h"

namespace convert {
namespace {

// Far beyond any picture for a 320 x 200 screen, and small enough to hold in memory.
constexpr png_uint_32 max_side = 16384;
constexpr size_t max_pixels = size_t{64} << 20;
// The largest side a PNG may declare: libpng checks the header against this, and the
// sizes it lets through are then weighed against ours.
constexpr png_uint_32 png_max_side = 0x7FFFFFFF;

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = "";
    ~Reader() { png_destroy_read_struct(&png, &info, nullptr); }
};

void on_error(png_structp png, png_const_charp msg) {
    auto *r = static_cast<Reader *>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", msg);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Everything between setjmp and libpng's longjmp is plain data: nothing here has a
// destructor that the jump could skip.
bool decode(Reader &r, FILE *f, Rgba &pic, std::vector<png_bytep> &rows, bool &too_large) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_init_io(r.png, f);
    png_set_sig_bytes(r.png, 8);
    png_set_user_limits(r.png, png_max_side, png_max_side);
    png_read_info(r.png, r.info);

    png_uint_32 w = png_get_image_width(r.png, r.info);
    png_uint_32 h = png_get_image_height(r.png, r.info);
    if (w > max_side || h > max_side || size_t{w} * h > max_pixels) {
        pic.width = static_cast<int>(w);
        pic.height = static_cast<int>(h);
        too_large = true;
        return false;
    }
    // Palette to RGB, grey below 8 bits to 8, tRNS to alpha, 16 bits to 8 rounded,
    // grey to RGB, and an opaque alpha where the file has none.
    png_set_expand(r.png);
    png_set_scale_16(r.png);
    png_set_gray_to_rgb(r.png);
    png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    if (png_get_rowbytes(r.png, r.info) != size_t{w} * 4) png_error(r.png, "unexpected layout");

    pic.width = static_cast<int>(w);
    pic.height = static_cast<int>(h);
    pic.pixels.assign(size_t{w} * h * 4, 0);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pic.pixels.data() + size_t{y} * w * 4;
    png_read_image(r.png, rows.data());
    png_read_end(r.png, nullptr);
    return true;
}

}  // namespace

Rgba read_png(const std::string &path) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) throw Error("cannot open " + path + ": " + std::strerror(errno));
    png_byte sig[8];
    if (std::fread(sig, 1, sizeof sig, f.get()) != sizeof sig || png_sig_cmp(sig, 0, sizeof sig))
        throw Error(path + " is not a PNG file");

    Reader r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, on_error, on_warning);
    if (!r.png) throw Error("out of memory reading " + path);
    r.info = png_create_info_struct(r.png);
    if (!r.info) throw Error("out of memory reading " + path);

    Rgba pic;
    std::vector<png_bytep> rows;
    bool too_large = false;
    if (!decode(r, f.get(), pic, rows, too_large)) {
        if (too_large)
            throw Error(path + " is " + std::to_string(pic.width) + " x " +
                        std::to_string(pic.height) + " pixels, too large to convert (at most " +
                        std::to_string(max_side) + " a side and " + std::to_string(max_pixels) +
                        " in all)");
        throw Error(path + " is a damaged PNG file: " + r.message);
    }
    return pic;
}

}  // namespace convert

/*
 * Turns a frame's palette indices into RGB bytes, encodes them as a PNG in a temporary file and
 * renames that over the target once it is complete. A failure after the temporary file is opened
 * removes it again and returns false, leaving whatever stood at the target untouched.
 */
#include "screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pc {

namespace {

constexpr int width = screen_width;
constexpr int height = screen_height;

// libpng reports errors by longjmp, so nothing here may need a destructor to run.
bool write_png(FILE *f, const png_byte *rgb) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // An error in any libpng call below comes back here with a nonzero value. png and info are not
    // assigned after this point, so they still hold what has to be freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgb + y * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string temporary_path(const std::string &path) {
    // The process id keeps two running programs from writing to the same temporary file. Only a
    // suffix is added, so the file stays in the target's folder, where a rename needs no copy.
    return path + "." + std::to_string(getpid()) + ".tmp";
}

bool write_screenshot(const std::string &path, const Frame &frame) {
    const std::array<uint32_t, dac_entries> colours = frame_colours(frame);
    std::vector<png_byte> rgb(width * height * 3);
    for (int i = 0; i < width * height; ++i) {
        uint32_t c = colours[frame.pixels[i]];
        rgb[i * 3] = static_cast<png_byte>(c >> 16);
        rgb[i * 3 + 1] = static_cast<png_byte>(c >> 8);
        rgb[i * 3 + 2] = static_cast<png_byte>(c);
    }
    std::string temporary = temporary_path(path);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    bool ok = write_png(f, rgb.data());
    // fclose() flushes the last buffered bytes, so a full disk may show up only here. It stands
    // before the && so that the file is closed even when the encoding failed.
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace pc

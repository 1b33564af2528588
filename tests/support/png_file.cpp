/*
 * Reads a PNG through libpng's simplified interface, first the header and then the pixels,
 * converted to 8-bit RGB.
 */
#include "png_file.h"

#include <png.h>

namespace testing_support {

std::optional<Rgb> read_png(const std::filesystem::path &path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    // The file's own format is saved before the next line replaces it with the wanted one, which
    // also sets the buffer's size.
    Rgb rgb{static_cast<int>(image.width), static_cast<int>(image.height), image.format, {}};
    image.format = PNG_FORMAT_RGB;
    rgb.bytes.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return rgb;
}

}  // namespace testing_support

// The PSF version 1 reader: every length comes from the header and is checked against the
// file before a byte of it is read.
#include "psf.h"

namespace pc {

namespace {

constexpr size_t header_bytes = 4;
constexpr uint8_t magic0 = 0x36, magic1 = 0x04;
constexpr uint8_t mode_512 = 0x01;

}  // namespace

std::optional<PsfFont> read_psf(std::span<const uint8_t> file) {
    if (file.size() < header_bytes || file[0] != magic0 || file[1] != magic1) return {};
    PsfFont font;
    font.count = (file[2] & mode_512) ? 512 : 256;
    font.height = file[3];
    if (font.height == 0) return {};
    size_t bytes = static_cast<size_t>(font.count) * font.height;
    if (file.size() - header_bytes < bytes) return {};
    auto glyphs = file.subspan(header_bytes, bytes);
    font.glyphs.assign(glyphs.begin(), glyphs.end());
    return font;
}

}  // namespace pc

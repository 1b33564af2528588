// PIC pictures (a whole page and its palette, with or without a 32-byte header) and
// Autodesk Animator cels (any size, into an image block).
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "pincel.h"

using namespace pincel;

namespace {

constexpr int palette_bytes = 768;
constexpr int pic_head_bytes = 32;
constexpr int32_t pic_length = palette_bytes + page_size;
constexpr int32_t pic_head_length = pic_head_bytes + pic_length;
constexpr uint16_t cel_magic = 0x9119;
constexpr int cel_head_bytes = 32;
constexpr int image_head_bytes = 4;

uint16_t le16(const uint8_t *b) {
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t le32(const uint8_t *b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// The header is taken field by field from its 32 file bytes, so the record's layout in
// memory never matters; bytes past the end of a short file read as 0.
CelHead read_cel_head(FILE *f) {
    uint8_t b[cel_head_bytes] = {};
    (void)std::fread(b, 1, sizeof b, f);
    CelHead h;
    h.Magic_Number = le16(b + 0);
    h.Width = le16(b + 2);
    h.Height = le16(b + 4);
    h.Horiz = le16(b + 6);
    h.Vert = le16(b + 8);
    h.BPP = b[10];
    h.Compresion = b[11];
    h.Size = static_cast<int32_t>(le32(b + 12));
    std::memcpy(h.Reservados, b + 16, sizeof h.Reservados);
    return h;
}

}  // namespace

int16_t pincel::decode_pic(FILE *f, bool with_head, int8_t *paleta, unsigned char *where) {
    if (filesize(f) != (with_head ? pic_head_length : pic_length)) return wrong_length;
    if (with_head) {
        unsigned char head[pic_head_bytes];
        (void)std::fread(head, 1, sizeof head, f);
    }
    (void)std::fread(paleta, 1, palette_bytes, f);
    (void)std::fread(where, 1, page_size, f);
    return loaded;
}

int16_t pincel::decode_cel(FILE *f, int8_t *paleta, t_imagen **where) {
    CelHead h = read_cel_head(f);
    if (h.Magic_Number != cel_magic) return not_cel;
    // Up to 65535 x 65535 pixels: the count needs all 32 bits, the block size more.
    size_t pixels = static_cast<size_t>(h.Width) * h.Height;
    // Zero-filled, so the pixels a short file lacks are colour 0, not old heap bytes.
    *where = static_cast<t_imagen *>(std::calloc(image_head_bytes + pixels, 1));
    if (!*where) return cel_no_memory;
    t_imagen *block = *where;
    block[0] = static_cast<t_imagen>(h.Width & 0xFF);
    block[1] = static_cast<t_imagen>(h.Width >> 8);
    block[2] = static_cast<t_imagen>(h.Height & 0xFF);
    block[3] = static_cast<t_imagen>(h.Height >> 8);
    (void)std::fread(paleta, 1, palette_bytes, f);
    (void)std::fread(block + image_head_bytes, 1, pixels, f);
    return loaded;
}

int16_t LoadPicHead(const char *filename, int8_t *paleta, unsigned char *where) {
    return with_file(filename, [&](FILE *f) { return decode_pic(f, true, paleta, where); });
}

int16_t LoadPic(const char *filename, int8_t *paleta, unsigned char *where) {
    return with_file(filename, [&](FILE *f) { return decode_pic(f, false, paleta, where); });
}

int16_t LoadCel(const char *filename, int8_t *paleta, t_imagen **where) {
    return with_file(filename, [&](FILE *f) { return decode_cel(f, paleta, where); });
}

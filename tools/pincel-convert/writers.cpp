// The file formats, written field by field in little-endian order whatever the host.
#include "writers.h"

#include <png.h>

#include <algorithm>

#include "pincel.h"

namespace convert {
namespace {

// Serialises an indexed picture into the bytes of several image formats. Each public function
// builds its buffer by appending in file order, so the order of the put calls is the file layout.
// Small helpers write integers, headers, palettes and pixels, and the formats share them. PNG goes
// through libpng instead, with a callback that appends to the same kind of buffer and failures
// turned into an exception once libpng's structures are freed.
constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr uint8_t zsoft = 10;
constexpr uint8_t pcx_version = 5;  // 3.0 and later, with the 256-colour palette
constexpr uint8_t pcx_rle = 1;
constexpr uint8_t palette_mark = 0x0C;
// A run length has the low six bits of its byte, the top two being the marker, so 63 is the most
// one byte can hold.
constexpr int max_run = 63;
constexpr uint16_t cel_magic = 0x9119;

void put8(Bytes &out, uint8_t v) {
    out.push_back(v);
}

// Low byte first: 0x9119 is written as 0x19, 0x91.
void put16(Bytes &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first, so 64000, which is 0xFA00, comes out as 00 FA 00 00.
void put32(Bytes &out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// Taking the array by reference lets the compiler supply its length, so a reserved field is
// written in full and a bare pointer doesn't compile.
template <size_t N>
void put_bytes(Bytes &out, const uint8_t (&b)[N]) {
    out.insert(out.end(), b, b + N);
}

// Writing each field by itself keeps the struct's padding and the host's byte order out of the
// file. The order here must follow the format.
void put_pcx_head(Bytes &out, const PcxHead &h) {
    put8(out, h.Fabricante);
    put8(out, h.Version);
    put8(out, h.Compresion);
    put8(out, h.BPP);
    for (int16_t v : {h.xmin, h.ymin, h.xmax, h.ymax, h.Hres, h.Vres})
        put16(out, static_cast<uint16_t>(v));
    put_bytes(out, h.Palette16);
    put8(out, h.Reservado);
    put8(out, h.Numero_planos);
    put16(out, static_cast<uint16_t>(h.Bytes_por_linea));
    put16(out, static_cast<uint16_t>(h.Palette_type));
    put_bytes(out, h.Reservados);
}

void put_cel_head(Bytes &out, const CelHead &h) {
    for (uint16_t v : {h.Magic_Number, h.Width, h.Height, h.Horiz, h.Vert}) put16(out, v);
    put8(out, h.BPP);
    put8(out, h.Compresion);
    put32(out, static_cast<uint32_t>(h.Size));
    put_bytes(out, h.Reservados);
}

CelHead cel_head(int width, int height) {
    // Zero-initialised, so the fields not set below, reserved bytes included, are written as 0.
    CelHead h{};
    h.Magic_Number = cel_magic;
    h.Width = static_cast<uint16_t>(width);
    h.Height = static_cast<uint16_t>(height);
    h.BPP = 8;
    // The number of pixel bytes, at one byte per pixel: 64000 for 320 x 200.
    h.Size = width * height;
    return h;
}

// Runs stop at the end of the line: decoders that work line by line expect it.
void put_rle_line(Bytes &out, const uint8_t *line, int n) {
    for (int i = 0; i < n;) {
        int run = 1;
        while (i + run < n && run < max_run && line[i + run] == line[i]) ++run;
        if (run > 1 || line[i] >= 0xC0) put8(out, static_cast<uint8_t>(0xC0 | run));
        put8(out, line[i]);
        i += run;
    }
}

// Drops the low two bits of each channel, taking 255 to 63, and covers all 256 entries whether
// used or not.
void put_palette6(Bytes &out, const Indexed &pic) {
    for (uint8_t c : pic.palette) put8(out, c >> 2);
}

void put_pixels(Bytes &out, const Indexed &pic) {
    out.insert(out.end(), pic.pixels.begin(), pic.pixels.end());
}

}  // namespace

Bytes pcx_file(const Indexed &pic) {
    PcxHead h{};
    h.Fabricante = zsoft;
    h.Version = pcx_version;
    h.Compresion = pcx_rle;
    h.BPP = 8;
    // The maxima are inclusive: a width of 320 gives 319.
    h.xmax = static_cast<int16_t>(pic.width - 1);
    h.ymax = static_cast<int16_t>(pic.height - 1);
    h.Hres = 72;
    h.Vres = 72;
    h.Numero_planos = 1;
    // The format asks for an even number of bytes per scan line.
    int line_bytes = pic.width + (pic.width & 1);
    h.Bytes_por_linea = static_cast<int16_t>(line_bytes);
    h.Palette_type = 1;  // colour

    Bytes out;
    put_pcx_head(out, h);
    // Reused for every row. The copy overwrites only the picture's width, so the padding byte of
    // an odd width stays 0.
    std::vector<uint8_t> line(static_cast<size_t>(line_bytes), 0);
    for (int y = 0; y < pic.height; ++y) {
        auto row = pic.pixels.begin() + static_cast<ptrdiff_t>(y) * pic.width;
        std::copy(row, row + pic.width, line.begin());
        put_rle_line(out, line.data(), line_bytes);
    }
    // Readers find the palette from the end of the file: the mark sits 769 bytes before it,
    // followed by the 768 palette bytes, so nothing may be appended after them.
    put8(out, palette_mark);
    out.insert(out.end(), pic.palette.begin(), pic.palette.end());
    return out;
}

Bytes raw_file(const Indexed &pic) {
    Bytes out;
    put_pixels(out, pic);
    return out;
}

Bytes pal_file(const Indexed &pic) {
    Bytes out;
    put_palette6(out, pic);
    return out;
}

Bytes pic_file(const Indexed &pic, bool header) {
    Bytes out;
    // The header states 320 x 200 whatever the picture's size, so the caller must pass a picture
    // of that size.
    if (header) put_cel_head(out, cel_head(screen_width, screen_height));
    put_palette6(out, pic);
    put_pixels(out, pic);
    return out;
}

Bytes cel_file(const Indexed &pic) {
    Bytes out;
    put_cel_head(out, cel_head(pic.width, pic.height));
    put_palette6(out, pic);
    put_pixels(out, pic);
    return out;
}

Bytes spr_file(const Indexed &pic) {
    Bytes out;
    out.reserve(2 + pic.pixels.size());
    // Each dimension has a single byte, so neither may exceed 255; 256 would be stored as 0.
    put8(out, static_cast<uint8_t>(pic.width));
    put8(out, static_cast<uint8_t>(pic.height));
    put_pixels(out, pic);
    return out;
}

// libpng's errors end the write through a longjmp; nothing between it and setjmp has a
// destructor.
namespace {

void png_append(png_structp png, png_bytep data, size_t length) {
    auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// libpng requires that an error handler not return, so this jumps back to the setjmp in
// encode_png.
void png_failed(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

bool encode_png(png_structp png, png_infop info, const Indexed &pic, bool clear_zero,
                std::vector<png_bytep> &rows, Bytes &out) {
    // Has to precede the other libpng calls here, since an error in any of them jumps to this
    // point. The vectors belong to the caller, so the jump skips none of their destructors.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &out, png_append, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pic.width),
                 static_cast<png_uint_32>(pic.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (size_t e = 0; e < 256; ++e)
        colours[e] = {pic.palette[3 * e], pic.palette[3 * e + 1], pic.palette[3 * e + 2]};
    png_set_PLTE(png, info, colours, 256);
    png_byte clear = 0;
    // A one-element table covers entry 0 alone; PNG treats palette entries beyond the table as
    // opaque.
    if (clear_zero) png_set_tRNS(png, info, &clear, 1, nullptr);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

Bytes png_file(const Indexed &pic, bool clear_zero) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, nullptr);
    if (!png) throw Error("out of memory writing a PNG");
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(static_cast<size_t>(pic.height));
    // libpng takes pointers to non-const rows, so it gets a copy and the const picture is left
    // alone.
    std::vector<uint8_t> pixels(pic.pixels);
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = pixels.data() + y * static_cast<size_t>(pic.width);
    Bytes out;
    // A null info skips the encoding and ends in the same error as a failed write.
    bool ok = info && encode_png(png, info, pic, clear_zero, rows, out);
    // Runs on success and failure alike, before the throw, so a failed write doesn't leak libpng's
    // structures.
    png_destroy_write_struct(&png, &info);
    if (!ok) throw Error("libpng could not write the PNG");
    return out;
}

}  // namespace convert

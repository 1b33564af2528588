// Raw screens, palette files, PIC, cel and sprite frame files read one byte at a time from
// their layouts alone, apart from the library's loaders, for the tests and the fuzz targets
// to hold them to (PCX files: pcx_reference.h). The fixed-length formats are recognised by
// their length alone and hold their bytes unchanged. A cel or sprite frame file that ends
// early reads its missing header bytes and pixels as 0, and holds no more palette bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

// The bytes of a file in order; past the end, -1.
class ByteReader {
  public:
    ByteReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    int get() { return at_ < size_ ? data_[at_++] : -1; }
    uint8_t get_or_zero() { return at_ < size_ ? data_[at_++] : 0; }
    bool done() const { return at_ >= size_; }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

// A raw screen, palette or PIC file.
struct FixedReading {
    int16_t result = 0;           // 1; -1 not of the format's length
    std::vector<uint8_t> page;    // its 64000 pixels, for a raw screen or a PIC file
    std::vector<int8_t> palette;  // its 768 values, for a palette or a PIC file
};

struct FixedLayout {
    size_t head;  // bytes before the palette, not examined
    bool palette, page;
};

inline FixedReading read_fixed_reference(const uint8_t *data, size_t size, FixedLayout l) {
    FixedReading r;
    const size_t length = l.head + (l.palette ? 768 : 0) + (l.page ? 64000 : 0);
    if (size != length) {
        r.result = -1;
        return r;
    }
    ByteReader in(data, size);
    for (size_t i = 0; i < l.head; ++i) in.get();
    for (int i = 0; l.palette && i < 768; ++i) r.palette.push_back(static_cast<int8_t>(in.get()));
    for (int i = 0; l.page && i < 64000; ++i) r.page.push_back(static_cast<uint8_t>(in.get()));
    r.result = 1;
    return r;
}

inline FixedReading read_raw_reference(const uint8_t *data, size_t size) {
    return read_fixed_reference(data, size, {0, false, true});
}

inline FixedReading read_pal_reference(const uint8_t *data, size_t size) {
    return read_fixed_reference(data, size, {0, true, false});
}

// A PIC file with its 32-byte header, or without it.
inline FixedReading read_pic_reference(const uint8_t *data, size_t size, bool with_head) {
    return read_fixed_reference(data, size, {with_head ? 32u : 0u, true, true});
}

// A cel file: the 32-byte head (magic number, width, height at 0, 2, 4), the palette, then
// width x height pixels.
struct CelReading {
    int16_t result = 0;  // 1; -2 without the magic number 0x9119
    uint16_t width = 0, height = 0;
    std::vector<int8_t> palette;  // the palette bytes the file holds, at most 768
    std::vector<uint8_t> pixels;  // the pixels the file holds, at most width x height

    uint64_t count() const { return uint64_t{width} * height; }
    // Pixel i of the block, row by row.
    uint8_t pixel(uint64_t i) const { return i < pixels.size() ? pixels[i] : 0; }
    // The whole image block, head and pixels, for a cel small enough to hold.
    std::vector<uint8_t> block() const {
        std::vector<uint8_t> b = {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                                  static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)};
        for (uint64_t i = 0; i < count(); ++i) b.push_back(pixel(i));
        return b;
    }
    // A palette as the loader leaves it that held `before`.
    std::vector<int8_t> palette_after(const int8_t *before) const {
        std::vector<int8_t> p(before, before + 768);
        for (size_t i = 0; i < palette.size(); ++i) p[i] = palette[i];
        return p;
    }
};

inline CelReading read_cel_reference(const uint8_t *data, size_t size) {
    ByteReader in(data, size);
    uint8_t head[32];
    for (uint8_t &b : head) b = in.get_or_zero();
    CelReading r;
    if ((head[0] | head[1] << 8) != 0x9119) {
        r.result = -2;
        return r;
    }
    r.width = static_cast<uint16_t>(head[2] | head[3] << 8);
    r.height = static_cast<uint16_t>(head[4] | head[5] << 8);
    for (int i = 0; i < 768 && !in.done(); ++i) r.palette.push_back(static_cast<int8_t>(in.get()));
    for (uint64_t i = 0; i < r.count() && !in.done(); ++i) {
        r.pixels.push_back(static_cast<uint8_t>(in.get()));
    }
    r.result = 1;
    return r;
}

// A sprite frame file: width and height in a byte each, then width x height pixels. The
// frame block it makes: the two head bytes and the pixels.
inline std::vector<uint8_t> read_spr_reference(const uint8_t *data, size_t size) {
    ByteReader in(data, size);
    const uint8_t ancho = in.get_or_zero();
    const uint8_t alto = in.get_or_zero();
    std::vector<uint8_t> frame = {ancho, alto};
    for (int i = 0; i < ancho * alto; ++i) frame.push_back(in.get_or_zero());
    return frame;
}

}  // namespace testing_support

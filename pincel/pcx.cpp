// ZSoft PCX pictures of 256 colours in one plane, decoded onto a page or into an image block.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "pincel.h"

using namespace pincel;

namespace {

constexpr int head_bytes = 128;
constexpr int palette_bytes = 768;
constexpr int image_head_bytes = 4;
constexpr uint8_t zsoft = 10;
constexpr uint16_t max_ancho = 320;
constexpr uint16_t max_alto = 200;
constexpr int run_mark = 0xC0;  // both top bits set: a run, its count in the low six
constexpr int run_count = 0x3F;
constexpr int end_of_file = -1;

// The stream read through a buffer of our own, one fread per chunk rather than a call per
// byte. Only what the format says is ever used, whatever the chunk holds beyond it.
struct Reader {
    FILE *f;
    const unsigned char *next;
    const unsigned char *end;
    unsigned char chunk[16384];
};

// Keeps the bytes not yet used and adds what the stream has after them.
void refill(Reader &r) {
    size_t kept = static_cast<size_t>(r.end - r.next);
    std::memmove(r.chunk, r.next, kept);
    // Once the stream has ended, asking again would cost a system call per packet.
    size_t got = std::feof(r.f) || std::ferror(r.f)
                     ? 0
                     : std::fread(r.chunk + kept, 1, sizeof r.chunk - kept, r.f);
    r.next = r.chunk;
    r.end = r.chunk + kept + got;
}

// The next byte, 0 to 255, or -1 once the stream has ended.
int next_byte(Reader &r) {
    if (r.next == r.end) refill(r);
    return r.next == r.end ? end_of_file : *r.next++;
}

int16_t le16(const unsigned char *b) {
    return static_cast<int16_t>(b[0] | b[1] << 8);
}

// The header is taken field by field from its 128 file bytes, so the record's layout in
// memory never matters; bytes past the end of a short file read as 0.
PcxHead read_head(Reader &r) {
    unsigned char b[head_bytes];
    for (unsigned char &byte : b) byte = static_cast<unsigned char>(std::max(next_byte(r), 0));
    PcxHead head;
    head.Fabricante = b[0];
    head.Version = b[1];
    head.Compresion = b[2];
    head.BPP = b[3];
    head.xmin = le16(b + 4);
    head.ymin = le16(b + 6);
    head.xmax = le16(b + 8);
    head.ymax = le16(b + 10);
    head.Hres = le16(b + 12);
    head.Vres = le16(b + 14);
    std::memcpy(head.Palette16, b + 16, sizeof head.Palette16);
    head.Reservado = b[64];
    head.Numero_planos = b[65];
    head.Bytes_por_linea = le16(b + 66);
    head.Palette_type = le16(b + 68);
    std::memcpy(head.Reservados, b + 70, sizeof head.Reservados);
    return head;
}

// Where decoded pixels go: pixel (x, y) to mem[origin + y * stride + x], skipped when
// that lies outside [0, size).
struct Canvas {
    unsigned char *mem;
    int32_t size;
    int32_t origin;
    int32_t stride;
};

// Decoding `alto` scan lines of `linea` bytes, of which the first `ancho` are kept. The
// stream is one sequence of lines, so runs carry on into the next line.
struct Lines {
    Canvas c;
    int32_t ancho, alto, linea;
    int32_t x = 0, y = 0;    // the next byte's place in the lines
    int32_t row = 0;         // canvas offset of line y
    int32_t lo = 0, hi = 0;  // the columns of line y that land in the canvas
    bool by_words = false;   // how the packets within a line are taken, from the last ones
};

void start_line(Lines &d) {
    d.row = d.c.origin + d.y * d.c.stride;
    d.lo = std::clamp(-d.row, 0, d.ancho);
    d.hi = std::clamp(d.c.size - d.row, 0, d.ancho);
}

inline void put_one(Lines &d, unsigned char v) {
    if (d.x >= d.lo && d.x < d.hi) d.c.mem[d.row + d.x] = v;
    if (++d.x == d.linea) {
        d.x = 0;
        ++d.y;
        start_line(d);
    }
}

// Once the last line is complete the rest of the run is dropped.
inline void put_run(Lines &d, unsigned char v, int32_t cont) {
    while (cont > 0 && d.y < d.alto) {
        int32_t n = std::min(cont, d.linea - d.x);
        int32_t from = std::max(d.x, d.lo);
        int32_t to = std::min(d.x + n, d.hi);
        if (from < to) std::memset(d.c.mem + d.row + from, v, static_cast<size_t>(to - from));
        cont -= n;
        d.x += n;
        if (d.x == d.linea) {
            d.x = 0;
            ++d.y;
            start_line(d);
        }
    }
}

constexpr int32_t short_run = 8;

// Eight bytes of the stream at a time, whatever packets they hold, so that no step waits
// for a byte to know where the next packet starts, and in noise a branch predictor has
// nothing to guess. Each byte is a pixel, a run's mark or the value after a mark; which,
// depends only on the bytes before it, taken 8 at a time from a table. Every byte stores
// 8 copies of itself at its column, a mark's stores being overwritten by its value's:
// later bytes write over what earlier ones put past their pixels, so the stores go in
// the stream's order.

constexpr uint64_t each_byte = 0x0101010101010101;
constexpr uint64_t top_bits = 0x8080808080808080;

// For the 8 bytes whose top two bits are set in bit i of the index: 0xFF in byte i of
// each that is a mark, when the first is not a run's value. In a row of such bytes the
// first is a mark, the next its value, and so on.
constexpr auto marks_of = [] {
    std::array<uint64_t, 256> table{};
    for (int high = 0; high < 256; ++high) {
        bool after_mark = false;
        for (int i = 0; i < 8; ++i) {
            bool mark = (high >> i & 1) && !after_mark;
            if (mark) table[high] |= uint64_t{0xFF} << 8 * i;
            after_mark = mark;
        }
    }
    return table;
}();

// The words from `p` on while the line has room for all they write, and `last` has
// their bytes; x is moved on. Never stops between a mark and its value.
const unsigned char *put_words(unsigned char *line, int32_t keep, int32_t &x,
                               const unsigned char *p, const unsigned char *last) {
    int32_t at = x;
    uint64_t mark_before = 0;  // 0xFF when the word before ended in a mark
    uint64_t count_before = 0;
    while (last - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        const uint64_t high = w & (w << 1) & top_bits;
        const unsigned index = static_cast<unsigned>((high >> 7) * 0x0102040810204080 >> 56);
        const uint64_t marks = mark_before ? marks_of[index & 0xFE] : marks_of[index];
        const uint64_t values = marks << 8 | mark_before;
        const uint64_t counts = ((w << 8 | count_before) & values) & (run_count * each_byte);
        const uint64_t pixels = counts | (~(marks | values) & each_byte);
        const uint64_t upto = pixels * each_byte;  // byte i: the pixels of bytes 0 to i
        const int32_t total = static_cast<int32_t>(upto >> 56);
        if (keep - at < total + short_run) break;
        const uint64_t from = upto - pixels;
        unsigned char *out = line + at;
        for (int i = 0; i < 8; ++i) {
            const uint64_t eight = (w >> 8 * i & 0xFF) * each_byte;
            std::memcpy(out + (from >> 8 * i & 0xFF), &eight, sizeof eight);
        }
        // Runs of more than 8, after the stores that wrote over their end.
        for (uint64_t longer = (counts + (0x80 - short_run - 1) * each_byte) & top_bits;
             longer != 0; longer &= longer - 1) {
            const int i = std::countr_zero(longer) / 8;
            const uint64_t eight = (w >> 8 * i & 0xFF) * each_byte;
            unsigned char *run = out + (from >> 8 * i & 0xFF);
            unsigned char *run_end = run + (counts >> 8 * i & 0xFF) - sizeof eight;
            for (unsigned char *o = run + sizeof eight; o < run_end; o += sizeof eight)
                std::memcpy(o, &eight, sizeof eight);
            std::memcpy(run_end, &eight, sizeof eight);
        }
        at += total;
        mark_before = marks >> 56;
        count_before = w >> 56;
        p += 8;
    }
    x = at;
    return p - (mark_before & 1);  // a mark whose value is past `last` is read again
}

// The packets from `p` on that fall wholly within the columns of line y kept on the
// canvas, from its first one, written in a loop of their own with the place kept in
// registers. Stops before the first packet that reaches a column past them, which the
// general code then takes, or at `last`; returns where it stopped.
//
// A run of up to 8 pixels is one 8-byte store when 8 columns are left in the line: the
// bytes it puts past the run are the next packets' to write, and they always are, since
// the line is decoded to its end before the next begins. `by_words`: the words first.
template <bool by_words>
const unsigned char *put_within(Lines &d, const unsigned char *p, const unsigned char *last) {
    if (d.lo != 0 || d.hi == 0) return p;  // a line cut at its start, or off the canvas
    unsigned char *line = d.c.mem + d.row;
    const int32_t keep = d.hi;
    int32_t x = d.x;
    const unsigned char *from = p;
    if constexpr (by_words) p = put_words(line, keep, x, p, last);
    while (p < last) {
        unsigned char byte = *p;
        if (byte < run_mark) {
            if (x >= keep) break;
            line[x++] = byte;
            ++p;
            continue;
        }
        const int32_t cont = byte & run_count;
        const int32_t room = keep - x;
        // At the end of the kept columns even a run of none waits: it may be what follows
        // the last line.
        if (cont > room || room == 0) break;
        if (cont <= short_run && room >= short_run) {
            const uint64_t eight = p[1] * uint64_t{0x0101010101010101};
            std::memcpy(line + x, &eight, sizeof eight);
        } else {
            std::memset(line + x, p[1], static_cast<size_t>(cont));
        }
        x += cont;
        p += 2;
    }
    // Where the bytes gave no more pixels than there were bytes, as in noise, the packets
    // follow in no order a branch can guess: the next line is taken 8 bytes at a time.
    // Runs make fewer bytes than pixels, and those a packet at a time is faster.
    if (p - from >= 64) d.by_words = p - from >= x - d.x;
    d.x = x;
    if (x == d.linea) {
        d.x = 0;
        ++d.y;
        start_line(d);
    }
    return p;
}

// Reads packets until the last line is complete, and not a byte further. A missing byte
// reads as -1: as a packet a run of 63, as a value colour 255. The state is a local of
// its own, which the compiler can keep in registers across writes to the canvas.
void decode_pixels(Reader &r, const Canvas &c, int32_t ancho, int32_t alto, int32_t linea) {
    if (linea == 0) return;
    Lines d{c, ancho, alto, linea};
    start_line(d);
    while (d.y < d.alto) {
        if (r.end - r.next < 2) refill(r);
        if (r.end - r.next < 2) {
            // The stream's last byte, or none: one packet at a time.
            int byte = next_byte(r);
            if ((byte & run_mark) == run_mark) {
                put_run(d, static_cast<unsigned char>(next_byte(r)), byte & run_count);
            } else {
                put_one(d, static_cast<unsigned char>(byte));
            }
            continue;
        }
        // Every packet here has both its bytes in the chunk.
        const unsigned char *p = r.next;
        const unsigned char *last = r.end - 1;
        while (p < last && d.y < d.alto) {
            int32_t y = d.y;
            p = d.by_words ? put_within<true>(d, p, last) : put_within<false>(d, p, last);
            if (d.y != y) continue;  // a new line, whose packets may fit again
            if (p >= last) break;
            unsigned char byte = *p++;
            if (byte < run_mark) {
                put_one(d, byte);
            } else {
                put_run(d, *p, byte & run_count);
                ++p;
            }
        }
        r.next = p;
    }
}

// What both loaders share between opening and closing the file. `place` is told the
// picture's size once the header has passed and gives the canvas, or a failure result.
template <class Place>
int16_t decode(FILE *f, int8_t *paleta, Place place) {
    Reader r;
    r.f = f;
    r.next = r.end = r.chunk;
    PcxHead head = read_head(r);
    if (head.Fabricante != zsoft || head.Numero_planos != 1 || head.BPP != 8) return not_pcx;
    uint16_t ancho = static_cast<uint16_t>(head.xmax - head.xmin + 1);
    uint16_t alto = static_cast<uint16_t>(head.ymax - head.ymin + 1);
    if (ancho > max_ancho || alto > max_alto) return pcx_too_large;
    Canvas c;
    if (int16_t result = place(ancho, alto, c); result != loaded) return result;

    // Writers that pad their lines say so here; a smaller number cannot be right. A picture
    // without columns has no lines to pad.
    int32_t linea = ancho == 0 ? 0 : std::max<int32_t>(head.Bytes_por_linea, ancho);
    decode_pixels(r, c, ancho, alto, linea);

    (void)next_byte(r);  // 12 in files that follow the standard
    for (int i = 0; i < palette_bytes; ++i) {
        // 8-bit components to 6; a missing byte (-1) keeps its sign and is stored as 255.
        paleta[i] = static_cast<int8_t>(static_cast<int16_t>(next_byte(r)) >> 2);
    }
    return loaded;
}

}  // namespace

int16_t pincel::decode_pcx(FILE *f, int16_t off_x, int16_t off_y, int8_t *paleta,
                           unsigned char *where) {
    return decode(f, paleta, [&](uint16_t, uint16_t, Canvas &c) {
        c = {where, page_size, page_offset(off_x, off_y), page_width};
        return loaded;
    });
}

int16_t pincel::decode_pcx_block(FILE *f, int8_t *paleta, t_imagen **where) {
    return decode(f, paleta, [&](uint16_t ancho, uint16_t alto, Canvas &c) {
        int32_t total = int32_t{ancho} * alto;
        *where = static_cast<t_imagen *>(std::malloc(image_head_bytes + total));
        if (!*where) return pcx_no_memory;
        t_imagen *block = *where;
        block[0] = static_cast<unsigned char>(ancho);
        block[1] = static_cast<unsigned char>(ancho >> 8);
        block[2] = static_cast<unsigned char>(alto);
        block[3] = static_cast<unsigned char>(alto >> 8);
        c = {block + image_head_bytes, total, 0, ancho};
        return loaded;
    });
}

int16_t LoadPcx(const char *filename, int16_t off_x, int16_t off_y, int8_t *paleta,
                unsigned char *where) {
    return with_file(filename, [&](FILE *f) { return decode_pcx(f, off_x, off_y, paleta, where); });
}

int16_t CargaPcx(const char *filename, int8_t *paleta, t_imagen **where) {
    return with_file(filename, [&](FILE *f) { return decode_pcx_block(f, paleta, where); });
}

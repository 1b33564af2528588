// ZSoft PCX pictures of 256 colours in one plane, decoded onto a page or into an image block.
#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#include <immintrin.h>
#define PINCEL_PCX_AVX2 1
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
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

// The file read through a buffer of our own with read(2): as few calls as the file's length
// allows, one for any picture of up to 320 x 200 with unpadded lines (at most 128 + 128000
// + 769 bytes), and no stat. Only what the format says is ever used, whatever the buffer
// holds beyond it; once a read has found the end, no other is made.
struct Reader {
    int fd;
    unsigned char *buffer;
    size_t capacity;
    const unsigned char *next;
    const unsigned char *end;
    bool ended;
};

constexpr size_t read_bytes = 131072;
constexpr size_t read_bytes_without_memory = 4096;  // on the stack, when the heap has none

// Keeps the bytes not yet used and adds what one read of the file has after them.
void refill(Reader &r) {
    size_t kept = static_cast<size_t>(r.end - r.next);
    std::memmove(r.buffer, r.next, kept);
    r.next = r.buffer;
    r.end = r.buffer + kept;
    while (!r.ended) {
        ssize_t got = ::read(r.fd, r.buffer + kept, r.capacity - kept);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            r.ended = true;
        } else {
            r.end += got;
        }
        break;
    }
}

// Refills until `n` bytes are there or the file has ended.
void have(Reader &r, size_t n) {
    while (static_cast<size_t>(r.end - r.next) < n && !r.ended) refill(r);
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
    unsigned char b[head_bytes] = {};
    have(r, head_bytes);
    const size_t got = std::min<size_t>(head_bytes, static_cast<size_t>(r.end - r.next));
    std::memcpy(b, r.next, got);
    r.next += got;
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

// The stream's pixels are decoded as one sequence of scan lines of `linea` bytes, with no
// regard for where a line ends, so that short lines cost no more than long ones: straight
// onto the canvas where its lines follow each other the same way, else into a window whose
// kept columns are then copied onto the canvas. The slack takes what the 8-byte stores and
// the last run put past the window's end.
constexpr int32_t window_bytes = 4096;
constexpr int32_t window_slack = 64;

// Eight bytes of the stream at a time, whatever packets they hold, so that no step waits
// for a byte to know where the next packet starts and no branch depends on the packets.
// Each byte is a pixel, a run's mark or the value after a mark; which, depends only on the
// bytes before it, found for 8 at a time. Every byte stores 8 copies of itself at
// its place, a mark's stores being overwritten by its value's: later bytes write over what
// earlier ones put past their pixels, so the stores go in the stream's order.

constexpr uint64_t each_byte = 0x0101010101010101;
constexpr uint64_t top_bits = 0x8080808080808080;
constexpr int32_t store_run = 8;  // runs up to this long are one store

constexpr uint64_t even_bytes = 0x00FF00FF00FF00FF;
constexpr uint64_t odd_bytes = ~even_bytes;

// 0xFF in each byte of `w` that is a run's mark, given whether its first byte is the value
// of a mark before it (`mark_before`, 0xFF or 0). A byte with both top bits set is a mark
// unless it is a value: in a row of them the first is a mark, the next its value, and so on.
// Found with arithmetic rather than a table, which a program meeting its first picture would
// have to fetch from memory.
inline uint64_t marks_in(uint64_t w, uint64_t mark_before) {
    const uint64_t high = w & (w << 1) & top_bits;
    const uint64_t rows = (high << 1) - (high >> 7);  // 0xFF for each such byte
    const uint64_t starts = rows & ~(rows << 8);
    // Adding 1 at a row's first byte clears the row: the rows that start on an even byte.
    const uint64_t even_rows = rows & ~(rows + (starts & even_bytes & each_byte));
    const uint64_t marks = (even_rows & even_bytes) | (rows & ~even_rows & odd_bytes);
    // After a mark, the row that starts the word starts one byte later.
    const uint64_t first_row = rows & ~(rows + 1);
    return marks ^ (first_row & (0 - (mark_before & 1)));
}

inline void store8(unsigned char *to, uint64_t v) {
    std::memcpy(to, &v, sizeof v);
}

// The words from `p` on, while `last` has their bytes and they leave `out` short of `stop`
// pixels (so the packet that completes it is always taken alone); `at` is moved on.
// Starts at a packet, and stops at one: a mark whose value is past the words is read again.
const unsigned char *put_words(unsigned char *out, int32_t &pixels, int32_t stop,
                               const unsigned char *p, const unsigned char *last) {
    int32_t at = pixels;       // kept apart, or each store to `out` would make it read again
    uint64_t mark_before = 0;  // 0xFF when the word before ended in a mark
    uint64_t byte_before = 0;  // the word before's last byte, a mark's count
    while (last - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        const uint64_t marks = marks_in(w, mark_before);
        const uint64_t values = marks << 8 | mark_before;
        const uint64_t counts = ((w << 8 | byte_before) & values & (run_count * each_byte)) |
                                (~(marks | values) & each_byte);
        const uint64_t upto = counts * each_byte;  // byte i: the pixels of bytes 0 to i
        const auto total = static_cast<int32_t>(upto >> 56);
        if (at + total >= stop) break;
        const uint64_t from = upto << 8;  // byte i: the pixels before byte i
        unsigned char *o = out + at;
        // Each byte's place taken from memory costs one load, where from a register it
        // costs a copy, a shift and a zero extension.
        volatile uint64_t places = from;
        const volatile unsigned char *place =
            reinterpret_cast<const volatile unsigned char *>(&places);
        for (int i = 0; i < 8; ++i) store8(o + place[i], p[i] * each_byte);
        // Runs longer than one store: the rest of each, in stores that stay within it.
        for (uint64_t longer = (counts + (0x80 - store_run - 1) * each_byte) & top_bits;
             longer != 0; longer &= longer - 1) {
            const int i = std::countr_zero(longer) / 8;
            const uint64_t eight = (w >> 8 * i & 0xFF) * each_byte;
            unsigned char *run = o + (from >> 8 * i & 0xFF);
            const auto n = static_cast<int32_t>(counts >> 8 * i & 0xFF);
            for (int32_t k = store_run; k < 64; k += store_run)
                store8(run + std::min(k, n - store_run), eight);
        }
        at += total;
        mark_before = marks >> 56;
        byte_before = w >> 56;
        p += 8;
    }
    pixels = at;
    return p - (mark_before & 1);
}

#if PINCEL_PCX_AVX2
// Sixteen bytes of the stream at a time with AVX2, then the words and packets as above.
// The marks are found as in marks_in, on the block's 16 bits of "both top bits set"; each
// byte's pixel count (1, a mark's count for the value after it, 0 for a mark) is summed
// into `upto`, byte i holding the pixels of bytes 0 to i (held at 127, past what is
// looked at). Output pixel j takes the first byte whose `upto` passes j, found for 32
// pixels at once by a binary search of four steps with pshufb, and is then taken from the
// block with one more pshufb: 64 pixels in four shuffles of each kind and two stores, and
// no branch per packet. A block of more than 64 pixels (runs in graphics) writes the rest
// of its runs apart. The stores reach 64 bytes past the block's start, as put_words' do.
__attribute__((target("avx2"))) const unsigned char *put_blocks(unsigned char *out, int32_t &pixels,
                                                                int32_t stop,
                                                                const unsigned char *p,
                                                                const unsigned char *last) {
    constexpr int block = 16;
    constexpr int32_t pixels_at_once = 64;
    constexpr uint32_t even_bits = 0x5555;
    const __m128i marked = _mm_set1_epi8(static_cast<char>(run_mark));
    const __m128i count_bits = _mm_set1_epi8(run_count);
    const __m128i one = _mm_set1_epi8(1);
    // A 16-bit mask into 16 bytes of 0xFF or 0: byte i takes bit i.
    const __m128i mask_byte = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
    const __m128i mask_bit = _mm_set1_epi64x(static_cast<int64_t>(0x8040201008040201));
    // j + 1 for the block's output pixels j = 0 to 31 and 32 to 63.
    const __m256i next_lo =
        _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                         22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32);
    const __m256i nexts[] = {next_lo, _mm256_add_epi8(next_lo, _mm256_set1_epi8(32))};
    const __m256i seven = _mm256_set1_epi8(7), three = _mm256_set1_epi8(3);
    const __m256i one8 = _mm256_set1_epi8(1), two = _mm256_set1_epi8(2);
    const __m256i four = _mm256_set1_epi8(4), eight = _mm256_set1_epi8(8);

    __m128i before = _mm_setzero_si128();  // the block before
    __m128i marks_before = _mm_setzero_si128();
    uint32_t mark_before = 0;  // 1 when the block before ended in a mark
    int32_t at = pixels;
    while (last - p >= block) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const auto high = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(w, marked), marked)));
        const uint32_t starts = high & ~(high << 1);
        const uint32_t even_rows = high & ~(high + (starts & even_bits));
        const uint32_t marks = ((even_rows & even_bits) | (high & ~even_rows & ~even_bits)) ^
                               (high & ~(high + 1) & (0 - mark_before));
        const __m128i mark = _mm_cmpeq_epi8(
            _mm_and_si128(_mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(marks)), mask_byte),
                          mask_bit),
            mask_bit);
        const __m128i value = _mm_alignr_epi8(mark, marks_before, 15);
        const __m128i counts = _mm_or_si128(
            _mm_and_si128(value, _mm_and_si128(_mm_alignr_epi8(w, before, 15), count_bits)),
            _mm_andnot_si128(_mm_or_si128(mark, value), one));
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        const int32_t total = _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
        if (at + total >= stop) break;
        __m128i upto = _mm_adds_epi8(counts, _mm_slli_si128(counts, 1));
        upto = _mm_adds_epi8(upto, _mm_slli_si128(upto, 2));
        upto = _mm_adds_epi8(upto, _mm_slli_si128(upto, 4));
        upto = _mm_adds_epi8(upto, _mm_slli_si128(upto, 8));
        const __m256i ends = _mm256_broadcastsi128_si256(upto);
        const __m256i bytes = _mm256_broadcastsi128_si256(w);
        unsigned char *o = out + at;
        for (const __m256i &next : nexts) {
            // The number of bytes whose pixels end at or before j, up to 15.
            __m256i from =
                _mm256_and_si256(_mm256_cmpgt_epi8(next, _mm256_shuffle_epi8(ends, seven)), eight);
            from = _mm256_or_si256(
                from,
                _mm256_and_si256(_mm256_cmpgt_epi8(
                                     next, _mm256_shuffle_epi8(ends, _mm256_or_si256(from, three))),
                                 four));
            from = _mm256_or_si256(
                from,
                _mm256_and_si256(
                    _mm256_cmpgt_epi8(next, _mm256_shuffle_epi8(ends, _mm256_or_si256(from, one8))),
                    two));
            from = _mm256_sub_epi8(from, _mm256_cmpgt_epi8(next, _mm256_shuffle_epi8(ends, from)));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), _mm256_shuffle_epi8(bytes, from));
            o += 32;
        }
        if (total > pixels_at_once) [[unlikely]] {
            // The runs' pixels past the first 64, in stores of 32 in the stream's order.
            alignas(16) unsigned char n[block];
            _mm_store_si128(reinterpret_cast<__m128i *>(n), counts);
            int32_t start = 0;
            for (int i = 0; i < block; ++i) {
                const int32_t end = start + n[i];
                const __m256i eight_of = _mm256_set1_epi8(static_cast<char>(p[i]));
                for (int32_t k = std::max(start, pixels_at_once); k < end; k += 32)
                    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + at + k), eight_of);
                start = end;
            }
        }
        at += total;
        before = w;
        marks_before = mark;
        mark_before = marks >> (block - 1);
        p += block;
    }
    pixels = at;
    return p - mark_before;
}
#endif

// The part of the decoding that depends on the machine: blocks of the stream taken before
// put_words takes the rest. Chosen once, when the library is loaded.
using PutBlocks = const unsigned char *(*)(unsigned char *out, int32_t &at, int32_t stop,
                                           const unsigned char *p, const unsigned char *last);

// Machines without vectors leave everything to put_words.
const unsigned char *no_blocks(unsigned char *, int32_t &, int32_t, const unsigned char *p,
                               const unsigned char *) {
    return p;
}

// The vector decoder, where this machine has one.
PutBlocks vector_blocks() {
#if PINCEL_PCX_AVX2
    __builtin_cpu_init();  // the library's own initialisers may run before the runtime's
    if (__builtin_cpu_supports("avx2")) return put_blocks;
#endif
    return nullptr;
}

PutBlocks put_packets = vector_blocks() ? vector_blocks() : no_blocks;

// `n` bytes, 8 at a time and the last 8 again: for the short copies of lines, where the
// compiler's inline copy starts slowly.
void copy_bytes(unsigned char *to, const unsigned char *from, int32_t n) {
    if (n < 8) {
        for (int32_t i = 0; i < n; ++i) to[i] = from[i];
        return;
    }
    uint64_t eight;
    for (int32_t i = 0; i < n - 8; i += 8) {
        std::memcpy(&eight, from + i, sizeof eight);
        store8(to + i, eight);
    }
    std::memcpy(&eight, from + n - 8, sizeof eight);
    store8(to + n - 8, eight);
}

// The kept columns of stream bytes [from, from + n) of the lines, held in `window`, onto
// the canvas: at once where the lines follow each other there unpadded.
void copy_out(const Canvas &c, int32_t ancho, int32_t linea, int32_t from, int32_t n,
              const unsigned char *window) {
    if (linea == ancho && c.stride == ancho) {
        const int32_t lo = std::max(from, -c.origin);
        const int32_t hi = std::min(from + n, c.size - c.origin);
        if (lo < hi)
            std::memcpy(c.mem + c.origin + lo, window + (lo - from), static_cast<size_t>(hi - lo));
        return;
    }
    for (int32_t y = from / linea, start = y * linea; start < from + n; ++y, start += linea) {
        const int32_t row = c.origin + y * c.stride;
        const int32_t lo = std::max({from - start, -row, 0});
        const int32_t hi = std::min({from + n - start, c.size - row, ancho});
        if (lo < hi) copy_bytes(c.mem + row + lo, window + (start + lo - from), hi - lo);
    }
}

// Decodes packets into `out` until `at` reaches `want`, with at most a run past it.
void put_pixels(Reader &r, unsigned char *out, int32_t &at, int32_t want) {
    while (at < want) {
        if (r.end - r.next < 8) have(r, 8);
        r.next = put_words(out, at, want, put_packets(out, at, want, r.next, r.end), r.end);
        // The packet that reaches `want`, or one of the stream's last bytes.
        const int byte = next_byte(r);
        if ((byte & run_mark) == run_mark) {
            const int value = next_byte(r);
            std::memset(out + at, value, static_cast<size_t>(byte & run_count));
            at += byte & run_count;
        } else {
            out[at++] = static_cast<unsigned char>(byte);
        }
    }
}

// Reads packets until the last line is complete, and not a byte further. A missing byte
// reads as -1: as a packet a run of 63, as a value colour 255. The rest of a run past the
// last line is dropped.
void decode_pixels(Reader &r, const Canvas &c, int32_t ancho, int32_t alto, int32_t linea) {
    if (linea == 0) return;
    const int32_t stream = linea * alto;
    int32_t done = 0;  // the stream's pixels on the canvas
    // Where the lines follow each other unpadded on the canvas and all of them lie on it,
    // all but the last few pixels go there directly, what is put past them being theirs.
    if (linea == ancho && c.stride == ancho && c.origin >= 0 && stream <= c.size - c.origin &&
        stream > window_slack) {
        put_pixels(r, c.mem + c.origin, done, stream - window_slack);
    }
    unsigned char window[window_bytes + window_slack];
    int32_t at = 0;  // pixels decoded into the window
    while (done < stream) {
        const int32_t want = std::min(window_bytes, stream - done);
        put_pixels(r, window, at, want);
        copy_out(c, ancho, linea, done, want, window);
        done += want;
        at -= want;  // what the last run put into the next window's lines
        if (done < stream) std::memmove(window, window + want, static_cast<size_t>(at));
    }
}

// What both loaders share between opening and closing the file. `place` is told the
// picture's size once the header has passed and gives the canvas, or a failure result.
template <class Place>
int16_t decode(Reader &r, int8_t *paleta, Place place) {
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

    // The separator (12 in files that follow the standard), then the palette: 8-bit
    // components to 6; a missing byte (-1) keeps its sign and is stored as 255.
    have(r, 1 + palette_bytes);
    const auto got = static_cast<int>(std::min<ptrdiff_t>(1 + palette_bytes, r.end - r.next));
    const unsigned char *palette = r.next + 1;
    int i = 0;
    for (; i < got - 1; ++i) paleta[i] = static_cast<int8_t>(palette[i] >> 2);
    for (; i < palette_bytes; ++i) paleta[i] = static_cast<int8_t>(end_of_file >> 2);
    r.next += got;
    return loaded;
}

// Opens `filename` for reading, runs `decode` on it through a buffer and closes it again:
// `not_opened` if it won't open.
template <class Decode>
int16_t with_reader(const char *filename, Decode decode) {
    const int fd = ::open(filename, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return not_opened;
    auto *heap = static_cast<unsigned char *>(std::malloc(read_bytes));
    unsigned char stack[read_bytes_without_memory];
    Reader r{fd, heap ? heap : stack, heap ? read_bytes : sizeof stack, nullptr, nullptr, false};
    r.next = r.end = r.buffer;
    const int16_t result = decode(r);
    std::free(heap);
    ::close(fd);
    return result;
}

}  // namespace

int16_t LoadPcx(const char *filename, int16_t off_x, int16_t off_y, int8_t *paleta,
                unsigned char *where) {
    return with_reader(filename, [&](Reader &r) {
        return decode(r, paleta, [&](uint16_t, uint16_t, Canvas &c) {
            c = {where, page_size, page_offset(off_x, off_y), page_width};
            return loaded;
        });
    });
}

int16_t CargaPcx(const char *filename, int8_t *paleta, t_imagen **where) {
    return with_reader(filename, [&](Reader &r) {
        return decode(r, paleta, [&](uint16_t ancho, uint16_t alto, Canvas &c) {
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
    });
}

bool pincel::use_pcx_decoder(PcxDecoder decoder) {
    const PutBlocks blocks = decoder == PcxDecoder::portable ? no_blocks : vector_blocks();
    if (!blocks) return false;
    put_packets = blocks;
    return true;
}

// ZSoft PCX pictures of 256 colours in one plane, decoded onto a page or into an image block.
#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#include <immintrin.h>
#define PINCEL_PCX_AVX2 1
#endif

#include <algorithm>
#include <atomic>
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
constexpr size_t read_bytes_shared = 4096;  // on the stack, while another load has the buffer

// The buffer is the library's own, kept from load to load. Taken from the heap at each load,
// it cost a program whose heap had less free an mmap, a munmap and the page faults of new
// pages every time (glibc serves 128 KiB from mmap until a free raises its threshold).
// A load made while another thread's holds it reads through a small buffer of its own.
alignas(64) unsigned char kept_buffer[read_bytes];
std::atomic<bool> kept_buffer_busy{false};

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
// kept columns are then copied onto the canvas. The slack takes what the blocks' stores and
// the last run put past the window's end (63 bytes at most).
constexpr int32_t window_bytes = 4096;
constexpr int32_t window_slack = 64;

// The stream is taken in blocks, whatever packets they hold, so that no step waits for a
// byte to know where the next packet starts and no branch depends on the packets: 32 bytes
// at a time with AVX2 where the processor has it (put_blocks), then 8 at a time in plain
// integers on every machine (put_words), and the packet that reaches the pixels wanted
// alone (put_pixels). Each byte is a pixel, a run's mark or the value after a mark; which,
// depends only on the bytes before it, found for a whole block at once.
//
// Eight bytes at a time: every byte stores 8 copies of itself at its place, a mark's stores
// being overwritten by its value's: later bytes write over what earlier ones put past their
// pixels, so the stores go in the stream's order.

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
// 32 bytes of the stream at a time with AVX2, then the words and packets as above. The
// marks are found as in marks_in, on the block's 32 bits of "both top bits set"; each byte's
// pixel count (1, a mark's count for the byte after it, 0 for a mark) is summed within
// each half of 16 bytes into `ends`, byte i holding the pixels of bytes 0 to i (held at
// 127, past what is looked at). Output pixel j of a half comes from the first byte whose
// `ends` passes j: found for 32 pixels at once by a binary search of four steps with
// pshufb, then taken from the half with one more pshufb and stored. No branch depends on
// the packets while a half makes at most 32 pixels, as in photographs; past that, a second
// search gives 64, and the bytes of a half of more (long runs, in graphics) store 64 copies
// each after the first 64 pixels, in the stream's order. The stores reach 64 bytes past a
// block's pixels at most, as put_words' do.

// The search's small numbers in every byte, made once before the blocks and hidden from
// the compiler, which would otherwise build each anew in every block from an immediate
// and a broadcast; held in registers, or read from the stack when there are too few.
struct Steps {
    __m256i one, two, three, four, seven, eight;
    __m256i first, second;  // j + 1 for output pixels 0 to 31, 32 to 63
};

__attribute__((target("avx2"))) inline __m256i opaque(int n) {
    __m256i v = _mm256_set1_epi8(static_cast<char>(n));
    asm("" : "+x"(v));
    return v;
}

// 0xFF where the sum of byte `at` is j or less, j + 1 being given in `next`.
__attribute__((target("avx2"))) inline __m256i passed(__m256i ends, __m256i at, __m256i next) {
    return _mm256_cmpgt_epi8(next, _mm256_shuffle_epi8(ends, at));
}

// For each output pixel j of a half, given as j + 1 in `next`: how many of its bytes end
// before or at j, up to 15; `ends` holds the half's sums in both 128-bit lanes.
__attribute__((target("avx2"))) inline __m256i sources(__m256i ends, __m256i next, const Steps &k) {
    __m256i from = _mm256_and_si256(passed(ends, k.seven, next), k.eight);
    from = _mm256_or_si256(
        from, _mm256_and_si256(passed(ends, _mm256_or_si256(from, k.three), next), k.four));
    from = _mm256_or_si256(
        from, _mm256_and_si256(passed(ends, _mm256_or_si256(from, k.one), next), k.two));
    return _mm256_sub_epi8(from, passed(ends, from, next));
}

// The `total` pixels of the 16 stream bytes `p`, which are `bytes` in both lanes, with
// their counts `n` and sums `ends`, at `o`.
__attribute__((target("avx2"))) inline void put_half(unsigned char *o, const unsigned char *p,
                                                     __m256i bytes, const unsigned char *n,
                                                     __m256i ends, int32_t total, const Steps &k) {
    constexpr int32_t searched = 32;  // pixels a search gives
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(o),
                        _mm256_shuffle_epi8(bytes, sources(ends, k.first, k)));
    if (total <= searched) return;
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(o + searched),
                        _mm256_shuffle_epi8(bytes, sources(ends, k.second, k)));
    if (total <= 2 * searched) return;
    // A byte whose pixels end before the 64th writes there what a later byte writes over.
    int32_t start = 0;
    for (int i = 0; i < 16; ++i) {
        const __m256i copies = _mm256_set1_epi8(static_cast<char>(p[i]));
        unsigned char *to = o + std::max(start, 2 * searched);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), copies);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + searched), copies);
        start += n[i];
    }
}

__attribute__((target("avx2"))) const unsigned char *put_blocks(unsigned char *out, int32_t &pixels,
                                                                int32_t stop,
                                                                const unsigned char *p,
                                                                const unsigned char *last) {
    constexpr int block = 32;
    constexpr int half = block / 2;
    constexpr uint32_t even_bits = 0x55555555;
    const __m256i marked = _mm256_set1_epi8(static_cast<char>(run_mark));
    const __m256i count_bits = _mm256_set1_epi8(run_count);
    const __m256i one = _mm256_set1_epi8(1);
    // A 32-bit mask into 32 bytes of 0xFF or 0: byte i takes bit i.
    const __m256i mask_byte = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2,
                                               2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i mask_bit = _mm256_set1_epi64x(static_cast<int64_t>(0x8040201008040201));
    constexpr int low_lanes = 0x44, high_lanes = 0xEE;  // a 128-bit lane in both
    const __m256i next =
        _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                         22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32);
    const Steps k{opaque(1), opaque(2), opaque(3), opaque(4),
                  opaque(7), opaque(8), next,      _mm256_add_epi8(next, opaque(32))};

    __m256i before = _mm256_setzero_si256();  // the block before
    __m256i marks_before = _mm256_setzero_si256();
    uint32_t mark_before = 0;  // 1 when the block before ended in a mark
    int32_t at = pixels;
    alignas(block) unsigned char n[block];
    while (last - p >= block) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const auto high = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(w, marked), marked)));
        const uint32_t starts = high & ~(high << 1);
        const uint32_t even_rows = high & ~(high + (starts & even_bits));
        const uint32_t marks = ((even_rows & even_bits) | (high & ~even_rows & ~even_bits)) ^
                               (high & ~(high + 1) & (0 - mark_before));
        const __m256i mark = _mm256_cmpeq_epi8(
            _mm256_and_si256(
                _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(marks)), mask_byte),
                mask_bit),
            mask_bit);
        // Each byte's predecessor, whether a mark and what byte.
        const __m256i value =
            _mm256_alignr_epi8(mark, _mm256_permute2x128_si256(marks_before, mark, 0x21), 15);
        const __m256i previous =
            _mm256_alignr_epi8(w, _mm256_permute2x128_si256(before, w, 0x21), 15);
        const __m256i counts =
            _mm256_or_si256(_mm256_and_si256(value, _mm256_and_si256(previous, count_bits)),
                            _mm256_andnot_si256(_mm256_or_si256(mark, value), one));
        __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
        sums = _mm256_add_epi64(sums, _mm256_shuffle_epi32(sums, 0x4E));
        const int32_t low_pixels = _mm256_cvtsi256_si32(sums);
        const int32_t high_pixels = _mm_cvtsi128_si32(_mm256_extracti128_si256(sums, 1));
        if (at + low_pixels + high_pixels >= stop) break;
        __m256i ends = _mm256_adds_epi8(counts, _mm256_slli_si256(counts, 1));
        ends = _mm256_adds_epi8(ends, _mm256_slli_si256(ends, 2));
        ends = _mm256_adds_epi8(ends, _mm256_slli_si256(ends, 4));
        ends = _mm256_adds_epi8(ends, _mm256_slli_si256(ends, 8));
        _mm256_store_si256(reinterpret_cast<__m256i *>(n), counts);
        put_half(out + at, p, _mm256_permute4x64_epi64(w, low_lanes), n,
                 _mm256_permute4x64_epi64(ends, low_lanes), low_pixels, k);
        put_half(out + at + low_pixels, p + half, _mm256_permute4x64_epi64(w, high_lanes), n + half,
                 _mm256_permute4x64_epi64(ends, high_lanes), high_pixels, k);
        at += low_pixels + high_pixels;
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

PutBlocks best_blocks() {
    const PutBlocks vectors = vector_blocks();
    return vectors ? vectors : no_blocks;
}

PutBlocks put_packets = best_blocks();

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

constexpr int32_t blocks_near = 64;  // pixels from `want` where no block is tried

// Decodes packets into `out` until `at` reaches `want`, with at most a run past it.
void put_pixels(Reader &r, unsigned char *out, int32_t &at, int32_t want) {
    while (at < want) {
        if (r.end - r.next < 8) have(r, 8);
        // Blocks only where one could fit: near `want`, words and packets take the rest.
        if (want - at > blocks_near) r.next = put_packets(out, at, want, r.next, r.end);
        r.next = put_words(out, at, want, r.next, r.end);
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
    const bool kept = !kept_buffer_busy.exchange(true, std::memory_order_acquire);
    unsigned char stack[read_bytes_shared];
    Reader r{fd,   kept ? kept_buffer : stack, kept ? read_bytes : sizeof stack, nullptr, nullptr,
             false};
    r.next = r.end = r.buffer;
    const int16_t result = decode(r);
    if (kept) kept_buffer_busy.store(false, std::memory_order_release);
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

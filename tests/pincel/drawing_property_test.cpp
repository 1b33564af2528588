// Every drawing function, called many thousands of times with random and extreme arguments,
// writes inside the page and nowhere else. The page lies between guard bytes, and those
// between far larger inaccessible regions, so a write just outside is seen and one far
// outside faults.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "pincel.h"

namespace {

// Makes each random call twice, once through the library on real memory and once on a plain model,
// and compares the two pages after every call. FencedPage supplies the memory, Args the arguments,
// and Model works out the expected bytes with 64-bit offsets. The page is never reset between
// calls, so the model has to follow each change; after Line and Circle it adopts the page instead.
// Blocks, frames and calls all draw from one generator, so one draw more or less anywhere changes
// everything that follows.
constexpr int32_t page_bytes = 64000;
constexpr uint8_t guard_value = 0xA5;

bool on_page(int64_t offset) {
    return offset >= 0 && offset < page_bytes;
}

// [no access][guard][page][guard][no access]. The inaccessible parts reach further than any
// 16-bit position and extent can: (32767 + 32767) * 320 + 65534 is below 32 MiB.
class FencedPage {
  public:
    FencedPage() {
        size_t sys = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Rounded up to whole system pages, as mprotect works on no less. With 4096-byte pages,
        // 72192 becomes 73728, and the spare 1536 bytes lengthen the rear guard.
        open_ = (2 * guard_min + page_bytes + sys - 1) / sys * sys;
        total_ = 2 * fence + open_;
        void *m =
            mmap(nullptr, total_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m == MAP_FAILED) return;
        base_ = static_cast<uint8_t *>(m);
        // On failure page_ stays null, which the test asserts against, while base_ is already set
        // so that the destructor still unmaps the region.
        if (mprotect(base_ + fence, open_, PROT_READ | PROT_WRITE) != 0) return;
        std::memset(base_ + fence, guard_value, open_);
        page_ = base_ + fence + guard_min;
    }
    ~FencedPage() {
        if (base_) munmap(base_, total_);
    }
    // The object owns its mapping; a copy would unmap the same region a second time.
    FencedPage(const FencedPage &) = delete;
    FencedPage &operator=(const FencedPage &) = delete;

    unsigned char *page() const { return page_; }
    // Call only after page() has proved non-null, since the ranges are built from base_ and page_.
    // The rear range runs to the end of the open part, rounding included.
    bool guards_intact() const {
        auto is_guard = [](uint8_t b) { return b == guard_value; };
        const uint8_t *open = base_ + fence;
        const uint8_t *page = page_;
        return std::all_of(open, page, is_guard) &&
               std::all_of(page + page_bytes, open + open_, is_guard);
    }

  private:
    static constexpr size_t guard_min = 4096;
    // The furthest offset in the sum above is 21,036,414 bytes, against 33,554,432 here. Only
    // address space is spent, as these parts are never made accessible.
    static constexpr size_t fence = size_t{32} << 20;
    size_t open_ = 0;
    size_t total_ = 0;
    uint8_t *base_ = nullptr;
    unsigned char *page_ = nullptr;
};

// Draws from a fixed-seed generator, so every run makes the same calls.
class Args {
  public:
    explicit Args(uint32_t seed) : rng_(seed) {}

    // Gives 0 to n - 1; n must not be 0. The standard fixes the output of mt19937 but not that of
    // its distributions, so a plain remainder keeps the sequence the same with every library.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
    uint8_t byte() { return static_cast<uint8_t>(rng_()); }

    // Limits and page edges half of the time, anything a 16-bit number holds otherwise.
    int16_t coordinate() {
        static constexpr int16_t edges[] = {-32768, -32767, -321, -320, -200, -1,  0,     1,
                                            100,    160,    199,  200,  319,  320, 32766, 32767};
        switch (below(4)) {
            case 0:
            case 1:
                return edges[below(std::size(edges))];
            case 2:
                // From -400 to 699, on the page or near it. The cast comes before the subtraction
                // because below() is unsigned and would wrap.
                return static_cast<int16_t>(static_cast<int32_t>(below(1100)) - 400);
            default:
                return static_cast<int16_t>(rng_());
        }
    }
    int16_t extent() {
        static constexpr int16_t edges[] = {-32768, -2, -1, 0, 1, 199, 200, 319, 320, 32767};
        switch (below(3)) {
            case 0:
                return edges[below(std::size(edges))];
            case 1:
                // From -50 to 649, so mostly lengths that draw something.
                return static_cast<int16_t>(static_cast<int32_t>(below(700)) - 50);
            default:
                return static_cast<int16_t>(rng_());
        }
    }

  private:
    std::mt19937 rng_;
};

// Image blocks of any head: negative, empty, thin and far larger than the page. The pixel
// count is kept to a million, so some heads are huge in one direction only.
std::vector<std::vector<t_imagen>> make_blocks(Args &a) {
    static constexpr int16_t sizes[] = {-32768, -1,  0,   1,   2,   199,  200,
                                        201,    319, 320, 321, 640, 32767};
    std::vector<std::vector<t_imagen>> blocks;
    for (int i = 0; i < 48; ++i) {
        int16_t ancho =
            a.below(2) ? sizes[a.below(std::size(sizes))] : static_cast<int16_t>(a.below(400));
        int16_t alto =
            a.below(2) ? sizes[a.below(std::size(sizes))] : static_cast<int16_t>(a.below(300));
        int64_t w = std::max<int16_t>(ancho, 0);
        int64_t h = std::max<int16_t>(alto, 0);
        // The product can pass a million only when w is positive, so the division is safe. A 32767
        // by 32767 head is cut to 30 rows, 983,010 pixels.
        if (w * h > 1'000'000) h = 1'000'000 / w;
        // Changes alto only when rows were cut. A negative alto stays in the head as it is,
        // because h is then 0 and so is the clamped value.
        if (h < std::max<int16_t>(alto, 0)) alto = static_cast<int16_t>(h);
        std::vector<t_imagen> b(4 + static_cast<size_t>(w * h));
        // The head is two 16-bit numbers, low byte first: a width of 320 is stored as 64, 1. A
        // negative size leaves a block of these four entries alone.
        b[0] = static_cast<t_imagen>(ancho);
        b[1] = static_cast<t_imagen>(static_cast<uint16_t>(ancho) >> 8);
        b[2] = static_cast<t_imagen>(alto);
        b[3] = static_cast<t_imagen>(static_cast<uint16_t>(alto) >> 8);
        // At least about half the pixels are 0, the colour that is not drawn, so blocks have holes
        // throughout.
        for (size_t k = 4; k < b.size(); ++k) b[k] = a.below(2) ? 0 : a.byte();
        blocks.push_back(std::move(b));
    }
    return blocks;
}

// Sprite frames of any head, 0 to 255 each way.
std::vector<std::vector<unsigned char>> make_frames(Args &a) {
    static constexpr uint8_t sizes[] = {0, 1, 2, 200, 254, 255};
    std::vector<std::vector<unsigned char>> frames;
    for (int i = 0; i < 32; ++i) {
        uint8_t w = a.below(2) ? sizes[a.below(std::size(sizes))] : a.byte();
        uint8_t h = a.below(2) ? sizes[a.below(std::size(sizes))] : a.byte();
        // The largest frame, 255 by 255, has 65025 pixels, more than the page holds.
        std::vector<unsigned char> f(2 + size_t{w} * h);
        f[0] = w;
        f[1] = h;
        for (size_t k = 2; k < f.size(); ++k) f[k] = a.below(2) ? 0 : a.byte();
        frames.push_back(std::move(f));
    }
    return frames;
}

// The cast to 16 bits brings the sign back: bytes 0 and 128 make 0x8000, which reads as -32768.
int16_t head16(const t_imagen *b, int at) {
    return static_cast<int16_t>(b[at] | b[at + 1] << 8);
}

// What the page should hold, pixel by pixel, where the contract says exactly.
struct Model {
    std::vector<uint8_t> page = std::vector<uint8_t>(page_bytes);

    // Only the offset is tested, not the column: x = -1, y = 1 is offset 319, the last pixel of
    // row 0.
    void put(int64_t x, int64_t y, uint8_t color) {
        int64_t o = y * 320 + x;
        if (on_page(o)) page[o] = color;
    }
    // Offsets y * 320 + x to y * 320 + x + ancho: columns past 319 carry on into the next row.
    void line_h(int64_t x, int64_t y, int64_t ancho, uint8_t color) {
        int64_t first = std::max<int64_t>(y * 320 + x, 0);
        int64_t last = std::min<int64_t>(y * 320 + x + ancho, page_bytes - 1);
        for (int64_t o = first; o <= last; ++o) page[o] = color;
    }
    // Rows far above or below the page cannot reach it for any 16-bit x.
    void line_v(int64_t x, int64_t y, int64_t alto, uint8_t color) {
        // For 16-bit x only rows -102 to 302 can touch the page, so the limits -400 and 600 lose
        // nothing and spare tens of thousands of empty steps.
        for (int64_t i = std::max<int64_t>(y, -400); i <= std::min<int64_t>(y + alto, 600); ++i) {
            put(x, i, color);
        }
    }
    void block(int64_t x, int64_t y, int64_t ancho, int64_t alto, const unsigned char *pixels) {
        for (int64_t r = 0; r < alto; ++r) {
            int64_t row = (y + r) * 320 + x;
            // Row offsets only grow, so no later row can come back onto the page.
            if (row >= page_bytes) break;
            // Starts at the first column that lands on the page. At x = -10, y = 0 that is column
            // 10; at y = 1 the row starts at offset 310, so column 0 is drawn, at the end of row
            // 0.
            for (int64_t c = std::max<int64_t>(0, -row); c < ancho && row + c < page_bytes; ++c) {
                uint8_t v = pixels[r * ancho + c];
                if (v != 0) page[row + c] = v;
            }
        }
    }
};

// Calls whose pixels are not pinned here (lines and circles) may change only pixels to
// `color`; the model then takes the page as it is.
void accept_if_only(uint8_t color, const FencedPage &p, Model &m, const char *call) {
    for (int32_t o = 0; o < page_bytes; ++o) {
        if (p.page()[o] != m.page[o]) {
            // A fatal assertion leaves only this function. The copy below is then skipped, so the
            // caller's own comparison fails too and ends the test.
            ASSERT_EQ(p.page()[o], color) << call << " wrote another colour at offset " << o;
        }
    }
    std::memcpy(m.page.data(), p.page(), page_bytes);
}

TEST(DrawingProperty, NoArgumentsMakeAWriteOutsideThePage) {
    FencedPage fenced;
    FencedPage other;
    ASSERT_NE(fenced.page(), nullptr);
    ASSERT_NE(other.page(), nullptr);
    Args a(20261224);
    const auto blocks = make_blocks(a);
    const auto frames = make_frames(a);
    Model m;
    unsigned char *p = fenced.page();
    // Both start from the same random bytes, so a stray write or a wrongly skipped pixel seldom
    // matches by chance.
    for (int32_t o = 0; o < page_bytes; ++o) p[o] = m.page[o] = a.byte();

    constexpr int iterations = 40000;
    for (int i = 0; i < iterations; ++i) {
        // Setting the low bit keeps color from being 0.
        uint8_t color = a.byte() | 1;
        // The declarators are evaluated left to right, which fixes the order of the two draws;
        // function arguments would not.
        int16_t x = a.coordinate(), y = a.coordinate();
        const char *call = "";
        switch (a.below(13)) {
            case 0:
                call = "PutPixel";
                PutPixel(x, y, color, p);
                m.put(x, y, color);
                break;
            case 1: {
                call = "GetPixel";
                int64_t o = int64_t{y} * 320 + x;
                // Compared with the model rather than the page, and 0 is expected for a position
                // off the page.
                ASSERT_EQ(GetPixel(x, y, p), on_page(o) ? m.page[o] : 0) << x << ", " << y;
                break;
            }
            case 2:
                call = "Cls";
                Cls(color, p);
                std::fill(m.page.begin(), m.page.end(), color);
                break;
            case 3: {
                call = "LineH";
                int16_t ancho = a.extent();
                LineH(x, y, ancho, color, p);
                m.line_h(x, y, ancho, color);
                break;
            }
            case 4: {
                call = "LineV";
                int16_t alto = a.extent();
                LineV(x, y, alto, color, p);
                m.line_v(x, y, alto, color);
                break;
            }
            case 5: {
                call = "Line";
                int16_t x2 = a.coordinate(), y2 = a.coordinate();
                Line(x, y, x2, y2, color, p);
                // Either end may lie off the page; just those on it must have the colour.
                for (auto [ex, ey] : {std::pair{x, y}, std::pair{x2, y2}}) {
                    int64_t o = int64_t{ey} * 320 + ex;
                    if (on_page(o)) {
                        ASSERT_EQ(p[o], color) << "Line misses its end " << ex << ", " << ey;
                    }
                }
                accept_if_only(color, fenced, m, call);
                break;
            }
            case 6: {
                call = "Box";
                int16_t x2 = a.coordinate(), y2 = a.coordinate();
                Box(x, y, x2, y2, color, p);
                // The differences are taken in 64 bits, as they reach 65535 either way. With x2 <
                // x the horizontal sides vanish and the vertical ones stay; with y2 < y it is the
                // reverse.
                m.line_v(x2, y, int64_t{y2} - y, color);
                m.line_v(x, y, int64_t{y2} - y, color);
                m.line_h(x, y, int64_t{x2} - x, color);
                m.line_h(x, y2, int64_t{x2} - x, color);
                break;
            }
            case 7: {
                call = "FillBox";
                int16_t ancho = a.extent(), alto = a.extent();
                FillBox(x, y, ancho, alto, color, p);
                if (ancho >= 0) {
                    // Both extents are inclusive, so ancho 2 and alto 1 fill three columns by two
                    // rows.
                    for (int64_t py = std::max<int64_t>(y, -400);
                         py <= std::min<int64_t>(int64_t{y} + alto, 600); ++py) {
                        m.line_h(x, py, ancho, color);
                    }
                }
                break;
            }
            case 8:
                call = "Circle";
                Circle(x, y, a.coordinate(), color, p);
                accept_if_only(color, fenced, m, call);
                break;
            case 9: {
                call = "PutImage";
                const auto &b = blocks[a.below(blocks.size())];
                PutImage(x, y, b.data(), p);
                m.block(x, y, head16(b.data(), 0), head16(b.data(), 2), b.data() + 4);
                break;
            }
            case 10: {
                call = "PutImageCenter";
                const auto &b = blocks[a.below(blocks.size())];
                int16_t ancho = head16(b.data(), 0), alto = head16(b.data(), 2);
                PutImageCenter(b.data(), p);
                // Division truncates towards zero: a width of 319 or 321 gives x = 0, and 323
                // gives -1. The sum is done in int, so even -32768 does not overflow.
                m.block((320 - ancho) / 2, (200 - alto) / 2, ancho, alto, b.data() + 4);
                break;
            }
            case 11: {
                call = "PutSprite";
                const auto &f = frames[a.below(frames.size())];
                PutSprite(x, y, f.data(), p);
                m.block(x, y, f[0], f[1], f.data() + 2);
                break;
            }
            default:
                call = "FlipTo";
                if (a.below(2)) {
                    // A page flipped onto itself must stay as it was, so the model is left alone.
                    FlipTo(p, p);
                } else {
                    // Changes 660 scattered bytes, enough to make each source differ from the last
                    // without refilling it.
                    for (int32_t o = 0; o < page_bytes; o += 97) other.page()[o] = a.byte();
                    FlipTo(other.page(), p);
                    std::memcpy(m.page.data(), other.page(), page_bytes);
                }
                break;
        }
        // Checked after every call, so that the message names the call that did it.
        ASSERT_TRUE(fenced.guards_intact()) << call << " wrote outside the page, call " << i;
        ASSERT_TRUE(other.guards_intact()) << call << " wrote outside its source, call " << i;
        ASSERT_EQ(std::memcmp(p, m.page.data(), page_bytes), 0)
            << call << " at " << x << ", " << y
            << " left the page other than its contract says, call " << i;
    }
}

}  // namespace

// Palettes: a picture's own colours when it has few enough, else libimagequant's.
#include <libimagequant.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>

#include "display.h"
#include "picture.h"

namespace convert {
namespace {

// Turns an RGBA picture into a palette and one palette entry per pixel, either with colours chosen
// for that picture or against a palette handed in. The first way tries to keep the exact colours
// before giving the work to libimagequant; the second goes straight to remapping. Both entry
// points size the pixel buffer before calling a helper, because the helpers take their pixel count
// from it and fill it in place. Transparent pixels end as 0, and a picture that has any gets entry
// 0 reserved, so no opaque colour shares it.
constexpr int max_colours = 256;

// Packs a pixel as 0xRRGGBB, so 255, 128, 0 becomes 0xFF8000. Alpha is left out: pixels that
// differ only in alpha count as one colour.
uint32_t rgb_of(const Rgba &pic, size_t i) {
    const uint8_t *p = &pic.pixels[4 * i];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

bool has_transparency(const Rgba &pic) {
    for (size_t i = 0; i < pic.pixels.size() / 4; ++i)
        if (transparent(pic, i)) return true;
    return false;
}

// The picture's colours in order of first appearance, or false when there are more than
// fit after the reserved entry 0.
bool exact_palette(const Rgba &pic, bool reserve, Indexed &out) {
    std::unordered_map<uint32_t, uint8_t> index;
    int next = reserve ? 1 : 0;
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        if (transparent(pic, i)) {
            out.pixels[i] = 0;
            continue;
        }
        uint32_t c = rgb_of(pic, i);
        // One call both looks up and inserts; a colour seen before keeps its first entry. When
        // next is 256 the cast wraps to 0, but the check below returns before that number is used.
        auto [it, added] = index.try_emplace(c, static_cast<uint8_t>(next));
        if (added) {
            // Reached only for a new colour, so exactly 256 colours still fit, or 255 with entry 0
            // reserved. A false return leaves the pixels and palette partly written, and the
            // caller has to overwrite both.
            if (next == max_colours) return false;
            size_t e = 3 * static_cast<size_t>(next);
            out.palette[e] = static_cast<uint8_t>(c >> 16);
            out.palette[e + 1] = static_cast<uint8_t>(c >> 8);
            out.palette[e + 2] = static_cast<uint8_t>(c);
            ++next;
        }
        out.pixels[i] = it->second;
    }
    out.colours = next;
    out.exact = true;
    return true;
}

// One overload per handle type, so a single deleter serves every LiqPtr and overload resolution
// picks the matching destroy call.
struct LiqDeleter {
    void operator()(liq_attr *a) const { liq_attr_destroy(a); }
    void operator()(liq_image *i) const { liq_image_destroy(i); }
    void operator()(liq_result *r) const { liq_result_destroy(r); }
};
template <typename T>
using LiqPtr = std::unique_ptr<T, LiqDeleter>;

// Smallest squared RGB distance, with ties going to the lower entry. The largest possible sum, 3 *
// 255 * 255 = 195075, fits an int easily. Returns -1 when the palette holds nothing besides the
// skipped entry.
int nearest_opaque(const liq_palette &pal, int transparent_entry, const uint8_t *rgb) {
    int best = -1;
    int best_d = std::numeric_limits<int>::max();
    for (int e = 0; e < static_cast<int>(pal.count); ++e) {
        if (e == transparent_entry) continue;
        const liq_color &c = pal.entries[e];
        int dr = c.r - rgb[0], dg = c.g - rgb[1], db = c.b - rgb[2];
        int d = dr * dr + dg * dg + db * db;
        if (d < best_d) best = e, best_d = d;
    }
    return best;
}

// libimagequant's palette for the image and each pixel's entry in it, dithered by `dither`.
struct Mapped {
    LiqPtr<liq_result> result;
    std::vector<uint8_t> entries;
    // The palette belongs to the result, so the reference is good only while this Mapped lives.
    const liq_palette &palette() const { return *liq_get_palette(result.get()); }
};

Mapped quantise_and_map(liq_attr *attr, liq_image *image, float dither, size_t n) {
    liq_result *raw_result = nullptr;
    if (liq_image_quantize(image, attr, &raw_result) != LIQ_OK)
        throw Error("libimagequant could not choose a palette");
    // The raw handle gets its owner before the mapping step, so a throw below still frees it.
    Mapped m{LiqPtr<liq_result>(raw_result), std::vector<uint8_t>(n)};
    liq_set_dithering_level(m.result.get(), dither);
    // Mapping also makes the final refinements to the palette, so callers read palette() only
    // after this has run.
    if (liq_write_remapped_image(m.result.get(), image, m.entries.data(), n) != LIQ_OK)
        throw Error("libimagequant could not map the picture to its palette");
    return m;
}

// libimagequant keeps the fixed fully transparent colour in its palette; it is moved to
// entry 0 afterwards.
// The picture as libimagequant is given it: each pixel opaque, or transparent black.
std::vector<uint8_t> opaque_or_clear(const Rgba &pic) {
    // Works on a copy and leaves the caller's picture alone. Partial alpha is lost here: a pixel
    // that doesn't count as transparent becomes fully opaque, so later loops need only test alpha
    // against 0.
    std::vector<uint8_t> rgba(pic.pixels);
    for (size_t i = 0; i < rgba.size() / 4; ++i) {
        if (transparent(pic, i))
            std::fill_n(&rgba[4 * i], 4, 0);
        else
            rgba[4 * i + 3] = 255;
    }
    return rgba;
}

void quantise(const Rgba &pic, bool reserve, float dither, Indexed &out) {
    const size_t n = out.pixels.size();
    std::vector<uint8_t> rgba = opaque_or_clear(pic);

    LiqPtr<liq_attr> attr(liq_attr_create());
    if (!attr) throw Error("out of memory while choosing the palette");
    liq_set_max_colors(attr.get(), max_colours);
    liq_set_speed(attr.get(), 1);
    // Palettes end up in the DAC's 6 bits: the quantiser need not spend effort on the rest.
    liq_set_min_posterization(attr.get(), 2);
    // The image refers to the bytes of rgba instead of copying them. rgba is declared earlier and
    // so is destroyed later, and it must not be changed while the image is in use.
    LiqPtr<liq_image> image(
        liq_image_create_rgba(attr.get(), rgba.data(), out.width, out.height, 0));
    if (!image) throw Error("out of memory while choosing the palette");
    if (reserve) liq_image_add_fixed_color(image.get(), liq_color{0, 0, 0, 0});
    const Mapped mapped_image = quantise_and_map(attr.get(), image.get(), dither, n);
    const std::vector<uint8_t> &mapped = mapped_image.entries;
    const liq_palette &pal = mapped_image.palette();

    // Finds where the fully transparent colour landed, since its place in the returned palette
    // isn't fixed; -1 means there is none.
    int clear = -1;
    for (int e = 0; e < static_cast<int>(pal.count); ++e)
        if (pal.entries[e].a == 0) clear = e;
    if (reserve && clear < 0) throw Error("libimagequant left out the transparent colour");

    // New entry numbers: the transparent colour first, the others in libimagequant's order.
    std::array<uint8_t, max_colours> renumber{};
    // With entry 0 reserved and the clear colour at 2 of 4, old entries 0, 1 and 3 become 1, 2 and
    // 3. Skipping the clear one makes up for starting at 1, so the numbers stay below 256.
    int next = reserve ? 1 : 0;
    for (int e = 0; e < static_cast<int>(pal.count); ++e) {
        if (e == clear) continue;
        renumber[static_cast<size_t>(e)] = static_cast<uint8_t>(next);
        size_t d = 3 * static_cast<size_t>(next);
        out.palette[d] = pal.entries[e].r;
        out.palette[d + 1] = pal.entries[e].g;
        out.palette[d + 2] = pal.entries[e].b;
        ++next;
    }
    for (size_t i = 0; i < n; ++i) {
        int e = mapped[i];
        // Decided by the prepared picture, not by the library's mapping, so a transparent pixel
        // gets 0 whichever entry it was mapped to.
        if (rgba[4 * i + 3] == 0) {
            out.pixels[i] = 0;
            continue;
        }
        // An opaque pixel mapped to the clear entry would turn into a hole; it takes the opaque
        // entry closest to its own colour instead, without dithering.
        if (e == clear) e = nearest_opaque(pal, clear, &rgba[4 * i]);
        if (e < 0) throw Error("libimagequant gave no colour for an opaque pixel");
        out.pixels[i] = renumber[static_cast<size_t>(e)];
    }
    out.colours = next;
    out.exact = false;
    out.quality = liq_get_quantization_quality(mapped_image.result.get());
}

// The entry of `palette` (8-bit) nearest to `rgb` from `first` on; ties go to the lower.
int nearest_entry(const std::array<uint8_t, 768> &palette, int first, const uint8_t *rgb) {
    int best = first;
    int best_d = std::numeric_limits<int>::max();
    for (int e = first; e < max_colours; ++e) {
        const uint8_t *c = &palette[3 * static_cast<size_t>(e)];
        int dr = c[0] - rgb[0], dg = c[1] - rgb[1], db = c[2] - rgb[2];
        int d = dr * dr + dg * dg + db * db;
        if (d < best_d) best = e, best_d = d;
    }
    return best;
}

// libimagequant, given the palette's colours as fixed ones and room for no others, does
// the remapping and the dithering; its entries are then matched back to the palette's.
void remap(const Rgba &pic, bool reserve, float dither, Indexed &out) {
    const size_t n = out.pixels.size();
    const int first = reserve ? 1 : 0;
    std::vector<uint8_t> rgba = opaque_or_clear(pic);

    LiqPtr<liq_attr> attr(liq_attr_create());
    if (!attr) throw Error("out of memory while mapping to the palette");
    LiqPtr<liq_image> image(
        liq_image_create_rgba(attr.get(), rgba.data(), out.width, out.height, 0));
    if (!image) throw Error("out of memory while mapping to the palette");
    std::unordered_map<uint32_t, int> fixed;
    for (int e = first; e < max_colours; ++e) {
        const uint8_t *c = &out.palette[3 * static_cast<size_t>(e)];
        uint32_t key = uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
        // Each colour is offered once. If entries 5 and 9 are equal, only 5 is added, and
        // nearest_entry also settles on 5 because ties go to the lower.
        if (fixed.emplace(key, e).second)
            liq_image_add_fixed_color(image.get(), liq_color{c[0], c[1], c[2], 255});
    }
    int count = static_cast<int>(fixed.size());
    if (reserve) {
        liq_image_add_fixed_color(image.get(), liq_color{0, 0, 0, 0});
        ++count;
    }
    // libimagequant accepts 2 to 256 colours, so a palette of one repeated colour still asks for
    // 2. The top is kept too: a reserved entry leaves at most 255 distinct colours plus the clear
    // one.
    liq_set_max_colors(attr.get(), std::max(count, 2));
    const Mapped mapped_image = quantise_and_map(attr.get(), image.get(), dither, n);
    const std::vector<uint8_t> &mapped = mapped_image.entries;
    const liq_palette &pal = mapped_image.palette();

    std::array<int, max_colours> entry_of{};
    for (int e = 0; e < static_cast<int>(pal.count); ++e) {
        const liq_color &c = pal.entries[e];
        const uint8_t rgb[3] = {c.r, c.g, c.b};
        // The library's palette has its own order, so entries are matched back by colour. The
        // clear one is marked -1 and settled pixel by pixel below.
        entry_of[static_cast<size_t>(e)] = c.a == 0 ? -1 : nearest_entry(out.palette, first, rgb);
    }
    out.exact = true;
    std::array<bool, max_colours> used{};
    for (size_t i = 0; i < n; ++i) {
        const uint8_t *px = &rgba[4 * i];
        if (px[3] == 0) {
            out.pixels[i] = 0;
            continue;
        }
        int e = entry_of[mapped[i]];
        if (e < 0) e = nearest_entry(out.palette, first, px);
        out.pixels[i] = static_cast<uint8_t>(e);
        used[static_cast<size_t>(e)] = true;
        // Exact to the DAC's six bits.
        const uint8_t *c = &out.palette[3 * static_cast<size_t>(e)];
        // Compares the top six bits of each channel: 255 and 252 both give 63 and match, while 251
        // gives 62 and doesn't. One differing pixel makes the whole picture inexact; transparent
        // pixels are not compared.
        out.exact &= c[0] >> 2 == px[0] >> 2 && c[1] >> 2 == px[1] >> 2 && c[2] >> 2 == px[2] >> 2;
    }
    // Counts the entries that opaque pixels ended on, not the size of the palette; a reserved
    // entry 0 is not included.
    out.colours = static_cast<int>(std::count(used.begin(), used.end(), true));
    out.quality = out.exact ? 100 : liq_get_remapping_quality(mapped_image.result.get());
}

}  // namespace

Indexed index_to_palette(const Rgba &pic, Zero zero, float dither, const Palette6 &palette) {
    Indexed out;
    out.width = pic.width;
    out.height = pic.height;
    out.pixels.assign(static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height), 0);
    // Must come before remap, which reads its target colours from out.palette.
    for (size_t i = 0; i < palette.size(); ++i) out.palette[i] = pc::expand6(palette[i]);
    remap(pic, zero != Zero::any || has_transparency(pic), dither, out);
    return out;
}

Indexed index_colours(const Rgba &pic, Zero zero, float dither) {
    Indexed out;
    out.width = pic.width;
    out.height = pic.height;
    out.pixels.assign(static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height), 0);
    bool reserve = zero != Zero::any || has_transparency(pic);
    // If this fails with entry 0 reserved there are at least 256 colours. The retry without the
    // reserve therefore succeeds only with exactly 256, which overwrites every palette entry the
    // first try left behind.
    if (exact_palette(pic, reserve, out)) return out;
    // Keeping 256 colours exact is worth more than a black entry 0 nobody draws through.
    if (zero == Zero::preferred && !has_transparency(pic) && exact_palette(pic, false, out))
        return out;
    // Clears what the failed attempts wrote, so entries that quantise doesn't fill, a reserved
    // entry 0 among them, are black.
    out.palette.fill(0);
    quantise(pic, reserve, dither, out);
    return out;
}

}  // namespace convert

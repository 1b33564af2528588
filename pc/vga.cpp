// The adapter: DAC state machine, the retrace timeline and the BIOS mode set.
#include "vga.h"

#include <cstring>

namespace pc {

namespace {

constexpr int64_t period = Vga::frame_period_ns.count();
constexpr int64_t retrace_begin = Vga::retrace_start_ns.count();
constexpr int64_t retrace_end = retrace_begin + Vga::retrace_length_ns.count();

// Integer division truncates towards zero, so one is taken off when a remainder is left and the
// signs differ. An instant of -1 ns thus falls in frame -1, not frame 0.
int64_t floor_div(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Number of the last retrace that began at or before `t`.
int64_t retrace_number(Nanoseconds t) {
    // Until this frame's retrace begins, the latest one belongs to the frame before; at time 0 the
    // answer is -1.
    int64_t frame = floor_div(t.count(), period);
    return t.count() - frame * period >= retrace_begin ? frame : frame - 1;
}

bool in_retrace(Nanoseconds t) {
    int64_t phase = t.count() - floor_div(t.count(), period) * period;
    return phase >= retrace_begin && phase < retrace_end;
}

// The next instant after `t` where bit 3 changes.
Nanoseconds next_edge(Nanoseconds t) {
    // The result is strictly later than the given time: exactly at the start of a retrace it is
    // that retrace's end, and from the end onwards it is the start of the next frame's retrace. A
    // sleep until it therefore always has somewhere to go.
    int64_t start = floor_div(t.count(), period) * period;
    int64_t phase = t.count() - start;
    if (phase < retrace_begin) return Nanoseconds{start + retrace_begin};
    if (phase < retrace_end) return Nanoseconds{start + retrace_end};
    return Nanoseconds{start + period + retrace_begin};
}

constexpr uint8_t bios_set_mode = 0x00;
constexpr uint8_t keep_memory = 0x80;

}  // namespace

Vga::Vga(unsigned char *memory, Clock &clock) : memory_(memory), clock_(clock) {
    // A retrace already over when the adapter is made is nobody's to report.
    Nanoseconds t = clock_.now();
    // One less while a retrace is running, so that this retrace still counts as unreported and the
    // first status read can report it.
    last_reported_retrace_ = retrace_number(t) - (in_retrace(t) ? 1 : 0);
}

void Vga::out(uint16_t port, uint8_t value) {
    switch (port) {
        case dac_write_index:
            write_index_ = value;
            // Going back to red drops a half-written entry's position: components already stored
            // stay, and the next data byte is red of the new entry.
            write_component_ = 0;
            read_index_last_ = false;
            break;
        case dac_read_index:
            read_index_ = value;
            read_component_ = 0;
            read_index_last_ = true;
            break;
        case dac_data:
            // The index is 8 bits wide, so after entry 255 it wraps to 0 and the offset never
            // passes 255 * 3 + 2 = 767.
            dac_[write_index_ * 3 + write_component_] = value & 0x3F;
            if (++write_component_ == 3) {
                write_component_ = 0;
                ++write_index_;
            }
            break;
        default:
            break;
    }
}

uint8_t Vga::in(uint16_t port) {
    switch (port) {
        case dac_write_index:
            return write_index_;
        case dac_read_index:
            return read_index_last_ ? 0x03 : 0x00;
        case dac_data: {
            uint8_t v = dac_[read_index_ * 3 + read_component_];
            if (++read_component_ == 3) {
                read_component_ = 0;
                ++read_index_;
            }
            return v;
        }
        case input_status:
            return read_status();
        default:
            return 0xFF;
    }
}

bool Vga::status_at(Nanoseconds t) const {
    // The second test is the latch. With retrace 4 reported last, a read 14,000,000 ns into frame
    // 5 comes after that retrace ended at 13,155,511, yet it still returns set because 5 is
    // greater than 4.
    return in_retrace(t) || retrace_number(t) > last_reported_retrace_;
}

uint8_t Vga::read_status() {
    Nanoseconds t = clock_.now();
    bool set = status_at(t);
    // The first read has no earlier one to compare with, so it never sleeps. A changed value
    // returns at once too, which lets a loop waiting for an edge leave without delay.
    if (status_read_before_ && set == last_status_set_ && t - last_status_read_ < tight_poll_ns) {
        clock_.sleep_until(next_edge(t));
        // The status is worked out again from the time actually reached, since a sleep may end
        // after the edge it aimed at.
        t = clock_.now();
        set = status_at(t);
    }
    // Moves straight to the newest retrace, so several missed between two reads count as one
    // report. WatchedVga::in compares this count before and after a read to decide whether to
    // signal a retrace.
    if (set && retrace_number(t) > last_reported_retrace_) {
        last_reported_retrace_ = retrace_number(t);
        ++retraces_reported_;
    }
    status_read_before_ = true;
    last_status_set_ = set;
    // This is the time after any sleep, so the next read's distance is measured from the wake-up
    // and not from the call.
    last_status_read_ = t;
    return set ? status_vretrace : 0x00;
}

void Vga::int10(uint8_t ah, uint8_t al) {
    if (ah != bios_set_mode) return;
    uint8_t mode = al & ~keep_memory;
    if (mode == mode_graphics) {
        // Bit 7 spares only the pixels: 0x93 enters graphics with the memory as it was, but the
        // palette is still reloaded. The text branch touches neither memory nor palette.
        if (!(al & keep_memory)) std::memset(memory_, 0, screen_bytes);
        dac_ = default_palette();
        mode_ = mode_graphics;
    } else if (mode == mode_text) {
        mode_ = mode_text;
    }
}

bool Vga::sets_mode(uint8_t al) {
    uint8_t mode = al & ~keep_memory;
    return mode == mode_graphics || mode == mode_text;
}

Frame Vga::frame() const {
    Frame f;
    // Pixels and palette are both copied, so later drawing or DAC writes do not alter a frame
    // already taken.
    std::memcpy(f.pixels.data(), memory_, f.pixels.size());
    f.dac = dac_;
    return f;
}

Nanoseconds Vga::next_frame(Nanoseconds t) {
    // A time exactly on a frame boundary gives the following boundary, never itself.
    return Nanoseconds{(floor_div(t.count(), period) + 1) * period};
}

// The 16 CGA colours, 16 greys, then nine blocks of 24 hues (three intensities, each at
// three saturations) and 8 black entries.
std::array<uint8_t, dac_bytes> Vga::default_palette() {
    // Zeroed first because the loops below stop at entry 32 + 8 * 24 + 23 = 247; entries 248 to
    // 255 get their black from here.
    std::array<uint8_t, dac_bytes> pal{};
    auto set = [&](int n, int r, int g, int b) {
        pal[n * 3] = static_cast<uint8_t>(r);
        pal[n * 3 + 1] = static_cast<uint8_t>(g);
        pal[n * 3 + 2] = static_cast<uint8_t>(b);
    };
    for (int i = 0; i < 16; ++i) {
        // Bit 3 lifts all three components, which then reach at most 0x2A + 0x15 = 0x3F, the 6-bit
        // limit. Colour 12 becomes 0x3F, 0x15, 0x15.
        int bright = i & 8 ? 0x15 : 0;
        int r = (i & 4 ? 0x2A : 0) + bright;
        int g = (i & 2 ? 0x2A : 0) + bright;
        int b = (i & 1 ? 0x2A : 0) + bright;
        if (i == 6) g = 0x15;  // brown, not dark yellow
        set(i, r, g, b);
    }
    constexpr uint8_t greys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                   0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
    for (int i = 0; i < 16; ++i) set(16 + i, greys[i], greys[i], greys[i]);
    // Five levels from the least to the most of each block's components.
    constexpr uint8_t levels[9][5] = {
        {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F},
        {0x2D, 0x31, 0x36, 0x3A, 0x3F}, {0x00, 0x07, 0x0E, 0x15, 0x1C},
        {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
        {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10},
        {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
    for (int block = 0; block < 9; ++block) {
        const uint8_t *l = levels[block];
        // Around the colour wheel from blue: one component rises or falls a level per step.
        for (int h = 0; h < 24; ++h) {
            int k = h % 4;
            int r, g, b;
            // Six sectors of four steps, each starting where the one before would have arrived. In
            // block 0, hue 0 is pure blue, hue 3 has red at 0x2F, hue 4 has red and blue both at
            // 0x3F, and hue 5 starts lowering blue to 0x2F.
            switch (h / 4) {
                case 0:
                    r = l[k], g = l[0], b = l[4];
                    break;
                case 1:
                    r = l[4], g = l[0], b = l[4 - k];
                    break;
                case 2:
                    r = l[4], g = l[k], b = l[0];
                    break;
                case 3:
                    r = l[4 - k], g = l[4], b = l[0];
                    break;
                case 4:
                    r = l[0], g = l[4], b = l[k];
                    break;
                default:
                    r = l[0], g = l[4 - k], b = l[4];
                    break;
            }
            set(32 + block * 24 + h, r, g, b);
        }
    }
    return pal;
}

}  // namespace pc

// The VGA adapter in mode 0x13, modelled as the program sees it through its ports.
//
// DAC (ports 0x3C7, 0x3C8, 0x3C9):
//   write 0x3C8 = n  -> write index n, component counter to red
//   write 0x3C7 = n  -> read index n, component counter to red
//   write 0x3C9 = v  -> entry[write index][counter] = v & 63; counter steps r, g, b,
//                       and after blue the write index moves to the next entry
//   read  0x3C9      -> entry[read index][counter]; counter steps the same way, and after
//                       blue the read index moves to the next entry
//   read  0x3C8      -> the write index
//   read  0x3C7      -> 3 when the last index set was the read index, else 0
// The two indices have a component counter each, so reads never disturb writes.
//
// Input status (port 0x3DA), bit 3 = vertical retrace, from the clock, never from how
// often it is read. Frame k starts at k * frame_period_ns; its retrace is
// [retrace_start_ns, retrace_start_ns + retrace_length_ns) into it. A retrace that began
// since the previous read shows as set to at least one read (a latch), even when that
// read comes after the retrace ended. A read is tight polling when it comes within
// tight_poll_ns of the previous one and would return the same value: it sleeps until the
// next edge of the timeline and returns the value there, so a wait loop costs a few reads
// per frame and wakes right at the edge.
//
// Every other port reads 0xFF and ignores writes.
//
// BIOS int10 AH = 0 sets a mode: 0x13 (bit 7 clear: the frame buffer cleared to 0) loads
// the default 256-colour palette; 0x03 returns to text; other numbers change nothing.
#pragma once

#include <array>
#include <cstdint>

#include "bus.h"
#include "clock.h"
#include "display.h"

namespace pc {

class Vga final : public Bus {
  public:
    // 449 lines of 800 dots at 25.175 MHz: 70.086 Hz.
    static constexpr Nanoseconds frame_period_ns{14'268'123};
    // Bit 3 is set for the two lines of vertical sync, lines 412 and 413 of the frame.
    static constexpr Nanoseconds retrace_start_ns{13'091'956};
    static constexpr Nanoseconds retrace_length_ns{63'555};

    static constexpr uint16_t dac_read_index = 0x3C7;
    static constexpr uint16_t dac_write_index = 0x3C8;
    static constexpr uint16_t dac_data = 0x3C9;
    static constexpr uint16_t input_status = 0x3DA;
    static constexpr uint8_t status_vretrace = 0x08;
    // Status reads closer together than this with an unchanged value are a wait loop.
    static constexpr Nanoseconds tight_poll_ns{100'000};

    // `memory` is the 64000-byte frame buffer, which the adapter does not own.
    Vga(unsigned char *memory, Clock &clock);

    void out(uint16_t port, uint8_t value) override;
    uint8_t in(uint16_t port) override;
    void int10(uint8_t ah, uint8_t al) override;  // BIOS set mode, AH = 0

    uint8_t mode() const { return mode_; }
    const std::array<uint8_t, dac_bytes> &dac() const { return dac_; }
    unsigned char *memory() const { return memory_; }
    Frame frame() const;
    // Number of retraces that status reads have reported so far.
    uint64_t retraces_reported() const { return retraces_reported_; }

    // Whether int10 AH = 0 with `al` sets a mode (0x13 or 0x03, bit 7 aside).
    static bool sets_mode(uint8_t al);
    // The start of the first frame after `t`.
    static Nanoseconds next_frame(Nanoseconds t);
    // The BIOS default palette that mode 0x13 loads, 6-bit r, g, b.
    static std::array<uint8_t, dac_bytes> default_palette();

  private:
    uint8_t read_status();
    bool status_at(Nanoseconds t) const;

    unsigned char *memory_;
    Clock &clock_;
    uint8_t mode_ = 0x03;
    std::array<uint8_t, dac_bytes> dac_{};
    uint8_t write_index_ = 0, read_index_ = 0, write_component_ = 0, read_component_ = 0;
    bool read_index_last_ = false;
    // Number of the last retrace a read has reported (a retrace takes its frame's number).
    int64_t last_reported_retrace_ = -1;
    bool status_read_before_ = false;
    bool last_status_set_ = false;
    Nanoseconds last_status_read_{0};
    uint64_t retraces_reported_ = 0;
};

}  // namespace pc

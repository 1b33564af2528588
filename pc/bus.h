// What the library's port and BIOS calls reach. The live machine is the bus unless a
// test puts its own in place (a bare adapter with a manual clock, or a recorder).
#pragma once

#include <cstdint>

#include "pc.h"

namespace pc {

class Bus {
  public:
    virtual ~Bus() = default;
    virtual void out(uint16_t port, uint8_t value) = 0;
    virtual uint8_t in(uint16_t port) = 0;
    virtual void int10(uint8_t ah, uint8_t al) = 0;
    // The BIOS video service with its registers. A bus with no BIOS text services of its own
    // takes the mode set (AH = 0) and leaves the rest.
    virtual void int10_regs(pc_regs &r) {
        if (r.ax >> 8 == 0) int10(0, static_cast<uint8_t>(r.ax));
    }
};

// Routes pc_outb, pc_inb, pc_int10 and pc_int10_regs to `bus` for the scope's lifetime.
class ScopedBus {
  public:
    explicit ScopedBus(Bus &bus);
    ~ScopedBus();
    ScopedBus(const ScopedBus &) = delete;
    ScopedBus &operator=(const ScopedBus &) = delete;

  private:
    Bus *previous_;
};

}  // namespace pc

// What the library's port and BIOS calls reach. The live machine is the bus unless a
// test puts its own in place (a bare adapter with a manual clock, or a recorder).
#pragma once

#include <cstdint>

namespace pc {

class Bus {
  public:
    virtual ~Bus() = default;
    virtual void out(uint16_t port, uint8_t value) = 0;
    virtual uint8_t in(uint16_t port) = 0;
    virtual void int10(uint8_t ah, uint8_t al) = 0;
};

// Routes pc_outb, pc_inb and pc_int10 to `bus` for the scope's lifetime.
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

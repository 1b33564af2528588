// A bus that notes every port access and BIOS call the library makes, in order, and passes
// each on to a real adapter, so tests see both the I/O sequence and its effect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bus.h"
#include "vga.h"

namespace pincel_test {

struct PortAccess {
    enum class Kind { out, in };
    Kind kind;
    uint16_t port;
    uint8_t value;  // the byte written, or the byte the adapter answered

    bool operator==(const PortAccess &) const = default;
};

struct BiosCall {
    uint8_t ah, al;
    bool operator==(const BiosCall &) const = default;
};

inline PortAccess out(uint16_t port, uint8_t value) {
    return {PortAccess::Kind::out, port, value};
}
inline PortAccess in(uint16_t port, uint8_t value) {
    return {PortAccess::Kind::in, port, value};
}

class RecordingBus final : public pc::Bus {
  public:
    explicit RecordingBus(pc::Vga &vga) : vga_(vga) {}

    void out(uint16_t port, uint8_t value) override {
        ports.push_back({PortAccess::Kind::out, port, value});
        vga_.out(port, value);
    }
    uint8_t in(uint16_t port) override {
        uint8_t value = vga_.in(port);
        ports.push_back({PortAccess::Kind::in, port, value});
        return value;
    }
    void int10(uint8_t ah, uint8_t al) override {
        bios.push_back({ah, al});
        vga_.int10(ah, al);
    }

    void clear() {
        ports.clear();
        bios.clear();
    }

    std::vector<PortAccess> ports;
    std::vector<BiosCall> bios;

  private:
    pc::Vga &vga_;
};

// A bare adapter on a manual clock with its own frame buffer, wired to the library through a
// recorder for as long as it lives.
struct RecordedMachine {
    explicit RecordedMachine(pc::Nanoseconds start = pc::Nanoseconds{0}) : clock(start) {}

    std::vector<unsigned char> memory = std::vector<unsigned char>(64000);
    pc::ManualClock clock;
    pc::Vga vga{memory.data(), clock};
    RecordingBus bus{vga};
    pc::ScopedBus routed{bus};
};

// Number of accesses of the retrace wait that begins at `from`: reads of 0x3DA until bit 3
// is set, then until it is clear, the wait ending with that first clear read. 0 when no such
// wait begins there.
inline std::size_t retrace_wait_length(const std::vector<PortAccess> &ports, std::size_t from) {
    auto status = [&](std::size_t i) {
        return i < ports.size() && ports[i].kind == PortAccess::Kind::in &&
               ports[i].port == pc::Vga::input_status;
    };
    auto in_retrace = [&](std::size_t i) {
        return (ports[i].value & pc::Vga::status_vretrace) != 0;
    };
    std::size_t i = from;
    while (status(i) && !in_retrace(i)) ++i;
    if (!status(i)) return 0;
    while (status(i) && in_retrace(i)) ++i;
    if (!status(i)) return 0;
    return i + 1 - from;
}

}  // namespace pincel_test

// The adapter as the program's bus with a front end watching it: the machine's wiring,
// apart from the console and the clock, so tests can drive it with a manual clock.
// Port 0x60 is the keyboard's; the others are the adapter's.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string_view>

#include "bios_text.h"
#include "bus.h"
#include "key_wait.h"
#include "vga.h"

namespace pc {

class WatchedVga final : public Bus {
  public:
    // Mode 3's screen, which the console shows: a set of text mode clears it as the
    // BIOS's does, and the teletype writes its characters there.
    struct TextConsole {
        std::function<void()> clear;
        std::function<void(std::string_view)> write;
    };

    // The front end is told of mode sets, and gets frames and is pumped for input
    // through `wait`.
    WatchedVga(Vga &vga, Display &display, KeyWait &wait, TextConsole console = {});

    void out(uint16_t port, uint8_t value) override;
    // A retrace that a status read reports is one the program waits for: the front end
    // gets the frame as it stands then.
    uint8_t in(uint16_t port) override;
    // Both go to the BIOS text services. Each set of mode 0x13 or 0x03 is told to the
    // front end; other numbers are not. A set of mode 0x03 without bit 7 (keep the memory)
    // then clears the text screen. In text mode the teletype (0Eh) writes AL to the
    // console as it stands: the console's terminal moves for CR, LF and backspace and rings
    // for the bell.
    void int10(uint8_t ah, uint8_t al) override;
    void int10_regs(pc_regs &r) override;

    BiosText &text() { return text_; }

    static constexpr uint16_t keyboard_data = 0x60;

  private:
    Vga &vga_;
    BiosText text_{vga_};
    Display &display_;
    KeyWait &wait_;
    TextConsole console_;
    uint64_t retraces_shown_;
};

// The machine that pc.h's calls reach (pc_calls.cpp): the live one natively (machine.cpp),
// the page's in the browser (machine_page.cpp). Made on the first call that needs it.
class Machine {
  public:
    virtual ~Machine() = default;
    virtual Bus &bus() = 0;
    virtual KeyWait &keys() = 0;
    virtual Mouse &mouse() = 0;
    virtual void clear_screen() = 0;
    // The console in text mode; in graphics mode the screen, as DOS output does.
    virtual int print(const char *format, va_list args) = 0;
    virtual int getch() = 0;
};

Machine &machine();

// DOS output in graphics mode: `format` through the BIOS's teletype onto the screen.
int print_to_screen(BiosText &text, const char *format, va_list args);

}  // namespace pc

// The adapter with a front end watching it: the frames the program waits for, its mode sets,
// and the keyboard's port beside the adapter's.
#include <utility>

#include "machine.h"

namespace pc {

WatchedVga::WatchedVga(Vga &vga, Display &display, KeyWait &wait, TextConsole console)
    : vga_(vga),
      display_(display),
      wait_(wait),
      console_(std::move(console)),
      retraces_shown_(vga.retraces_reported()) {}

void WatchedVga::out(uint16_t port, uint8_t value) {
    vga_.out(port, value);
}

uint8_t WatchedVga::in(uint16_t port) {
    if (port == keyboard_data) return wait_.last_key_event();
    uint8_t value = vga_.in(port);
    if (vga_.retraces_reported() != retraces_shown_) {
        retraces_shown_ = vga_.retraces_reported();
        wait_.retrace();
    }
    return value;
}

void WatchedVga::int10(uint8_t ah, uint8_t al) {
    pc_regs r{static_cast<uint16_t>(ah << 8 | al), 0, 0, 0};
    int10_regs(r);
}

void WatchedVga::int10_regs(pc_regs &r) {
    uint8_t ah = r.ax >> 8, al = r.ax & 0xFF;
    text_.int10(r);
    if (ah == 0 && Vga::sets_mode(al)) display_.set_mode(al & 0x7F);
    // After the front end has left graphics: the clear is for the screen the user sees.
    if (ah == 0 && al == mode_text && console_.clear) console_.clear();
    if (ah == BiosText::write_teletype && vga_.mode() != mode_graphics && console_.write) {
        const char c = static_cast<char>(al);
        console_.write({&c, 1});
    }
}

}  // namespace pc

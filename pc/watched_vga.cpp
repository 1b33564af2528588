// The adapter with a front end watching it: the frames the program waits for, and its mode sets.
#include "machine.h"

namespace pc {

WatchedVga::WatchedVga(Vga &vga, Display &display, KeyQueue &keys)
    : vga_(vga), display_(display), keys_(keys), retraces_shown_(vga.retraces_reported()) {}

void WatchedVga::out(uint16_t port, uint8_t value) {
    vga_.out(port, value);
}

uint8_t WatchedVga::in(uint16_t port) {
    uint8_t value = vga_.in(port);
    if (vga_.retraces_reported() != retraces_shown_) {
        retraces_shown_ = vga_.retraces_reported();
        display_.show(vga_.frame());
        display_.pump(keys_);
    }
    return value;
}

void WatchedVga::int10(uint8_t ah, uint8_t al) {
    vga_.int10(ah, al);
    uint8_t mode = al & 0x7F;
    if (ah == 0 && (mode == mode_graphics || mode == mode_text)) display_.set_mode(mode);
}

}  // namespace pc

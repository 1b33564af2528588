// pc.h's calls, on whichever machine the build has (machine.h), and the bus they reach: the
// machine's, unless a test has put its own in place.
#include <cstdarg>
#include <string>

#include "bus.h"
#include "format.h"
#include "machine.h"
#include "pc.h"

unsigned char pc_vga_memory[64000];
// pc.h must also compile as C and writes the size as a number; this ties it to the 320 x 200 of
// mode.h.
static_assert(sizeof pc_vga_memory == pc::screen_bytes);

namespace pc {

namespace {

// Null stands for the machine's own bus. The bus is borrowed, so it must outlive the ScopedBus
// that put it here.
Bus *current_bus = nullptr;

// Does not touch machine() while another bus is in place, so port and video calls then do not
// create the machine.
Bus &bus() {
    return current_bus ? *current_bus : machine().bus();
}

}  // namespace

int print_to_screen(BiosText &text, const char *format, va_list args) {
    std::string out;
    int n = format_text(out, format, args);
    // A negative result from the formatting prints nothing and goes back to the caller.
    if (n >= 0) text.print(out);
    return n;
}

// Each one remembers the bus before it, so they nest, provided they end in reverse order.
ScopedBus::ScopedBus(Bus &bus) : previous_(current_bus) {
    current_bus = &bus;
}

ScopedBus::~ScopedBus() {
    current_bus = previous_;
}

}  // namespace pc

void pc_outb(uint16_t port, uint8_t value) {
    pc::bus().out(port, value);
}

uint8_t pc_inb(uint16_t port) {
    return pc::bus().in(port);
}

void pc_int10(uint8_t ah, uint8_t al) {
    pc::bus().int10(ah, al);
}

void pc_int10_regs(pc_regs *r) {
    pc::bus().int10_regs(*r);
}

void pc_clrscr(void) {
    pc::machine().clear_screen();
}

int pc_printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = pc::machine().print(format, args);
    va_end(args);
    return n;
}

int pc_getch(void) {
    return pc::machine().getch();
}

int pc_kbhit(void) {
    return pc::machine().keys().kbhit() ? 1 : 0;
}

int pc_keydown(uint8_t scancode) {
    return pc::machine().keys().keydown(scancode) ? 1 : 0;
}

uint32_t pc_ticks(void) {
    return pc::machine().keys().ticks();
}

void pc_int33(pc_regs *r) {
    if (r) pc::machine().mouse().int33(*r);
}

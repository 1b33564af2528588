// The machine in the browser behind pc.h: the adapter on the page's clock, the console in
// the page and the page's front end, wired as the native machine is (machine.h, key_wait.h):
// a wait shows a frame at each of the adapter's and sleeps between them, so the browser
// paints and takes keys while the program waits. The page's keyboard and mouse are its only
// input.
#include <cstdarg>
#include <memory>
#include <string>

#include "format.h"
#include "input.h"
#include "key_wait.h"
#include "machine.h"
#include "page.h"
#include "pc.h"
#include "vga.h"

unsigned char pc_vga_memory[64000];
static_assert(sizeof pc_vga_memory == pc::screen_bytes);

namespace pc {

namespace {

// Beside the page's keyboard no input comes.
class NoInput final : public InputSource {
  public:
    void wait(std::optional<Nanoseconds>, Input &) override {}
    bool ended() const override { return true; }
};

class Machine {
  public:
    Machine()
        : vga_(pc_vga_memory, clock_),
          display_(make_page_display()),
          wait_(clock_, vga_, *display_, no_input_, input_, clock_.now(), true),
          bus_(vga_, *display_, wait_, [this] { console_.clear_screen(); }) {
        input_.mouse.set_present(display_->has_mouse());
    }

    Bus &bus() { return bus_; }

    PageConsole &console() { return console_; }

    // In graphics mode the text goes onto the screen, as DOS output does.
    int print(const char *format, va_list args) {
        if (vga_.mode() != mode_graphics) return console_.print(format, args);
        std::string text;
        int n = format_text(text, format, args);
        if (n >= 0) bus_.text().print(text);
        return n;
    }

    KeyWait &keys() { return wait_; }

    Mouse &mouse() { return input_.mouse; }

  private:
    PageClock clock_;
    Vga vga_;
    PageConsole console_;
    std::unique_ptr<Display> display_;
    Input input_;
    NoInput no_input_;
    KeyWait wait_;
    WatchedVga bus_;
};

Machine &machine() {
    static Machine live;
    return live;
}

}  // namespace

}  // namespace pc

void pc_outb(uint16_t port, uint8_t value) {
    pc::machine().bus().out(port, value);
}

uint8_t pc_inb(uint16_t port) {
    return pc::machine().bus().in(port);
}

void pc_int10(uint8_t ah, uint8_t al) {
    pc::machine().bus().int10(ah, al);
}

void pc_int10_regs(pc_regs *r) {
    pc::machine().bus().int10_regs(*r);
}

void pc_clrscr(void) {
    pc::machine().console().clear_screen();
}

int pc_printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = pc::machine().print(format, args);
    va_end(args);
    return n;
}

int pc_getch(void) {
    return pc::machine().keys().getch();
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

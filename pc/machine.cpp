// The live machine behind pc.h: the adapter on the monotonic clock, the console, a front
// end, the screenshot and recording settings. It is made on the first call that needs it,
// so a test that puts its own bus in place never touches the terminal.
#include <errno.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "console.h"
#include "display.h"
#include "machine.h"
#include "pc.h"
#include "recorder.h"
#include "screenshot.h"
#include "vga.h"

unsigned char pc_vga_memory[64000];
static_assert(sizeof pc_vga_memory == pc::screen_bytes);

namespace pc {

namespace {

// What a key wait returns once no key can come any more: Esc, the key that leaves.
constexpr int no_more_keys = 0x1B;

class Machine {
  public:
    Machine()
        : vga_(pc_vga_memory, clock_),
          display_(with_recording(make_display(program_invocation_short_name), vga_, clock_)),
          watched_(vga_, *display_, keys_, [this] { console_.clear_screen(); }) {
        if (const char *path = std::getenv("PINCEL_SCREENSHOT")) screenshot_ = path;
    }

    Bus &bus() { return watched_; }

    Console &console() { return console_; }

    // In graphics mode the text goes onto the screen, as DOS output does.
    int print(const char *format, va_list args) {
        if (vga_.mode() != mode_graphics) return console_.print(format, args);
        std::string text;
        int n = format_text(text, format, args);
        if (n >= 0) watched_.text().print(text);
        return n;
    }

    int getch() {
        bool graphics = vga_.mode() == mode_graphics;
        if (graphics && !screenshot_.empty() && !write_screenshot(screenshot_, vga_.frame())) {
            std::fprintf(stderr, "pincel: cannot write the screenshot %s\n", screenshot_.c_str());
        }
        console_.begin_key_wait();
        if (graphics) {
            display_->show(vga_.frame());
            display_->pump(keys_);
        }
        // While the key is awaited the front end gets a frame at each of the adapter's.
        Nanoseconds next = Vga::next_frame(clock_.now());
        int key = no_more_keys;
        for (;;) {
            if (!keys_.empty()) {
                key = keys_.pop();
                break;
            }
            if (keys_.closed()) break;
            if (console_.ended() && !(graphics && display_->has_keyboard())) break;
            if (!graphics) {
                console_.wait_input(std::nullopt, keys_);
                continue;
            }
            console_.wait_input(next, keys_);
            if (clock_.now() >= next) {
                display_->show(vga_.frame());
                next = Vga::next_frame(clock_.now());
            }
            display_->pump(keys_);
        }
        console_.end_key_wait();
        return key;
    }

  private:
    SteadyClock clock_;
    Vga vga_;
    Console console_;
    std::unique_ptr<Display> display_;
    KeyQueue keys_;
    WatchedVga watched_;
    std::string screenshot_;
};

// Never destroyed: the terminal is put back by its own exit handler, and a program's
// last calls (at exit, from a signal) must still find the machine.
Machine &machine() {
    static Machine *live = new Machine;
    return *live;
}

Bus *current_bus = nullptr;

Bus &bus() {
    return current_bus ? *current_bus : machine().bus();
}

}  // namespace

WatchedVga::WatchedVga(Vga &vga, Display &display, KeyQueue &keys, std::function<void()> clear_text)
    : vga_(vga),
      display_(display),
      keys_(keys),
      clear_text_(std::move(clear_text)),
      retraces_shown_(vga.retraces_reported()) {}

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
    pc_regs r{static_cast<uint16_t>(ah << 8 | al), 0, 0, 0};
    int10_regs(r);
}

void WatchedVga::int10_regs(pc_regs &r) {
    uint8_t ah = r.ax >> 8, al = r.ax & 0xFF;
    text_.int10(r);
    if (ah == 0 && Vga::sets_mode(al)) display_.set_mode(al & 0x7F);
    // After the front end has left graphics: the clear is for the screen the user sees.
    if (ah == 0 && al == mode_text && clear_text_) clear_text_();
}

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
    return pc::machine().getch();
}

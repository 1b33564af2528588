// The machine in the browser behind pc.h: the adapter on the page's clock, the console in
// the page and the page's front end, wired as the native machine is (machine.h, key_wait.h):
// a wait shows a frame at each of the adapter's and sleeps between them, so the browser
// paints and takes keys while the program waits. The page's keyboard and mouse are its only
// input.
#include <cstdarg>
#include <memory>

#include "input.h"
#include "key_wait.h"
#include "machine.h"
#include "page.h"
#include "pc.h"
#include "vga.h"

namespace pc {

namespace {

// Beside the page's keyboard no input comes.
class NoInput final : public InputSource {
  public:
    void wait(std::optional<Nanoseconds>, Input &) override {}
    bool ended() const override { return true; }
};

class PageMachine final : public Machine {
  public:
    PageMachine()
        : vga_(pc_vga_memory, clock_),
          display_(make_page_display()),
          wait_(clock_, vga_, *display_, no_input_, input_, clock_.now(), true),
          bus_(vga_, *display_, wait_,
               {[this] { console_.clear_screen(); },
                [this](std::string_view text) { console_.write(text); }}) {
        input_.mouse.set_present(display_->has_mouse());
    }

    Bus &bus() override { return bus_; }

    KeyWait &keys() override { return wait_; }

    Mouse &mouse() override { return input_.mouse; }

    void clear_screen() override { console_.clear_screen(); }

    int print(const char *format, va_list args) override {
        if (vga_.mode() == mode_graphics) return print_to_screen(bus_.text(), format, args);
        return console_.print(format, args);
    }

    int getch() override { return wait_.getch(); }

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

}  // namespace

Machine &machine() {
    static PageMachine live;
    return live;
}

}  // namespace pc

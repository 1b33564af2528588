// Terminal front end: mode 0x13 is drawn on the terminal's alternate screen with 24-bit
// (or 256) colours and half blocks; text mode gives the normal screen back as it was.
//
// Frames go out through a descriptor of the terminal's own, opened non-blocking, so the
// program's timeline never waits on the terminal and stdout keeps its blocking writes.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "display.h"
#include "terminal.h"
#include "terminal_render.h"

namespace pc {

namespace {

volatile std::sig_atomic_t resized = 0;

extern "C" void on_resize(int) {
    resized = 1;
}

// Alternate screen, cursor hidden, no autowrap (a cell in the last column must not scroll);
// the mouse reported at every move in SGR form (1003, 1006); the kitty keyboard protocol's
// flags pushed (1 disambiguate, 2 event types, 4 alternate keys, with the key's US place,
// 8 every key as a sequence, 16 the text a key gives) and asked back, so the console
// learns whether releases will come. Leaving undoes each, the flags popped.
constexpr char enter_graphics[] =
    "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[?1003h\x1b[?1006h\x1b[>31u\x1b[?u";
constexpr char leave_graphics[] =
    "\x1b[<u\x1b[?1006l\x1b[?1003l\x1b[?25h\x1b[0m\x1b[?7h\x1b[?1049l";

// Mode changes are rare and must arrive; frames may wait, but not for long.
constexpr int mode_change_timeout_ms = 1000;

class TerminalDisplay final : public Display {
  public:
    TerminalDisplay(int fd, TerminalColours colours) : fd_(fd), screen_(fd, colours) {
        struct sigaction sa {};
        sa.sa_handler = on_resize;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGWINCH, &sa, &previous_winch_);
    }

    ~TerminalDisplay() override {
        if (graphics_) leave();
        sigaction(SIGWINCH, &previous_winch_, nullptr);
        ::close(fd_);
    }

    void set_mode(uint8_t mode) override {
        if (mode == mode_graphics && !graphics_)
            enter();
        else if (mode != mode_graphics && graphics_)
            leave();
    }

    void show(const Frame &frame) override {
        if (!graphics_) return;
        latest_ = frame;
        has_latest_ = true;
        check_terminal();
        screen_.offer(latest_);
    }

    bool has_mouse() const override { return true; }

    void pump(Input &) override {
        if (!graphics_) return;
        if (check_terminal() && has_latest_)
            screen_.offer(latest_);
        else
            screen_.catch_up();
    }

  private:
    void enter() {
        std::fflush(stdout);
        terminal::set_leave_sequence(leave_graphics);
        terminal::set_resume_sequence(enter_graphics);
        screen_.send_raw(enter_graphics);
        screen_.flush(mode_change_timeout_ms);
        resized = 0;
        (void)terminal::take_resumed();
        measure();
        has_latest_ = false;
        graphics_ = true;
    }

    void leave() {
        screen_.flush(mode_change_timeout_ms);
        screen_.send_raw(leave_graphics);
        screen_.flush(mode_change_timeout_ms);
        terminal::set_leave_sequence("");
        terminal::set_resume_sequence("");
        graphics_ = false;
        set_shown_fit({});
    }

    void measure() {
        winsize ws{};
        if (ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) ws = {24, 80, 0, 0};
        screen_.resize(ws.ws_col, ws.ws_row);
        set_shown_fit(screen_.renderer().fit());
    }

    // A resize or a resume from Ctrl-Z: the whole picture goes out again.
    bool check_terminal() {
        bool changed = false;
        if (resized) {
            resized = 0;
            changed = true;
        }
        if (terminal::take_resumed()) {
            screen_.restart();
            changed = true;
        }
        if (changed) measure();
        return changed;
    }

    int fd_;
    TerminalScreen screen_;
    struct sigaction previous_winch_ {};
    bool graphics_ = false;
    Frame latest_{};
    bool has_latest_ = false;
};

}  // namespace

std::unique_ptr<Display> make_terminal_display() {
    if (!isatty(STDOUT_FILENO)) return nullptr;
    char name[256];
    if (ttyname_r(STDOUT_FILENO, name, sizeof name) != 0) return nullptr;
    int fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<TerminalDisplay>(
        fd, terminal_colours(std::getenv("COLORTERM"), std::getenv("TERM")));
}

}  // namespace pc

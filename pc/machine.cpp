// The live machine behind pc.h (pc_calls.cpp): the adapter on its clock, the console, a front end,
// the keyboard and mouse with their input source, the screenshot and recording settings. It is made
// on the first call that needs it, so a test that puts its own bus in place never touches the
// terminal. The settings that decide how it runs are read before main, so a bad input script stops
// the program before it starts.
#include <errno.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "console.h"
#include "display.h"
#include "input_script.h"
#include "key_wait.h"
#include "machine.h"
#include "pc.h"
#include "recorder.h"
#include "screenshot.h"
#include "vga.h"

namespace pc {

namespace {

// How the program was asked to run: PINCEL_CLOCK and PINCEL_INPUT.
struct Settings {
    bool virtual_clock = false;
    Nanoseconds start{0};  // on the monotonic clock; a virtual clock starts at 0
    std::optional<std::vector<ScriptEvent>> script;
};

[[noreturn]] void stop_before_start(const std::string &message) {
    std::fprintf(stderr, "pincel: %s\n", message.c_str());
    std::exit(2);
}

bool read_file(const char *path, std::string &text) {
    std::FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    bool read = !std::ferror(f);
    std::fclose(f);
    return read;
}

Settings read_settings() {
    Settings s;
    s.start = SteadyClock().now();
    if (const char *clock = std::getenv("PINCEL_CLOCK"); clock && *clock) {
        std::string choice = clock;
        if (choice == "virtual") {
            s.virtual_clock = true;
            s.start = Nanoseconds{0};
        } else if (choice != "real") {
            stop_before_start("PINCEL_CLOCK is \"" + choice + "\": real or virtual");
        }
    }
    if (const char *path = std::getenv("PINCEL_INPUT"); path && *path) {
        std::string text;
        if (!read_file(path, text))
            stop_before_start(std::string("cannot read the input script ") + path);
        auto parsed = parse_script(text);
        if (auto *error = std::get_if<ScriptError>(&parsed)) {
            stop_before_start(std::string(path) + ":" + std::to_string(error->line) + ": " +
                              error->what);
        }
        s.script = std::get<std::vector<ScriptEvent>>(std::move(parsed));
    }
    return s;
}

const Settings &settings() {
    static const Settings s = read_settings();
    return s;
}

// Read as the program is loaded, before main.
[[maybe_unused]] const bool settings_read = (settings(), true);

std::unique_ptr<Clock> make_clock(const Settings &s) {
    if (s.virtual_clock) return std::make_unique<ManualClock>();
    return std::make_unique<SteadyClock>();
}

class LiveMachine final : public Machine {
  public:
    LiveMachine()
        : clock_(make_clock(settings())),
          vga_(pc_vga_memory, *clock_),
          display_(with_recording(make_display(program_invocation_short_name), vga_, *clock_)),
          source_(make_source()),
          wait_(*clock_, vga_, *display_, *source_, input_, settings().start, !settings().script),
          watched_(vga_, *display_, wait_,
                   {[this] { console_.clear_screen(); },
                    [this](std::string_view text) { console_.write(text); }}) {
        if (const char *path = std::getenv("PINCEL_SCREENSHOT")) screenshot_ = path;
        input_.mouse.set_present(settings().script || display_->has_mouse());
    }

    Bus &bus() override { return watched_; }

    KeyWait &keys() override { return wait_; }

    Mouse &mouse() override { return input_.mouse; }

    void clear_screen() override { console_.clear_screen(); }

    int print(const char *format, va_list args) override {
        if (vga_.mode() == mode_graphics) return print_to_screen(watched_.text(), format, args);
        return console_.print(format, args);
    }

    int getch() override {
        if (vga_.mode() == mode_graphics && !screenshot_.empty() &&
            !write_screenshot(screenshot_, vga_.frame())) {
            std::fprintf(stderr, "pincel: cannot write the screenshot %s\n", screenshot_.c_str());
        }
        return wait_.getch();
    }

  private:
    std::unique_ptr<InputSource> make_source() {
        if (settings().script)
            return std::make_unique<ScriptInput>(*clock_, settings().start, *settings().script);
        return std::make_unique<ConsoleInput>(console_, *clock_);
    }

    std::unique_ptr<Clock> clock_;
    Vga vga_;
    Console console_;
    std::unique_ptr<Display> display_;
    Input input_;
    std::unique_ptr<InputSource> source_;
    KeyWait wait_;
    WatchedVga watched_;
    std::string screenshot_;
};

}  // namespace

// Never destroyed: the terminal is put back by its own exit handler, and a program's
// last calls (at exit, from a signal) must still find the machine.
Machine &machine() {
    static Machine *live = new LiveMachine;
    return *live;
}

}  // namespace pc

// The choice of front end.
#include "display.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace pc {

bool display_named() {
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char *value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// A front end that cannot be had falls back to the next one; `none` always works, so a
// setting never stops a program from running. A fallback that the person did not ask for
// is told in one line on standard error: the setting not understood, the window asked for
// (or a display named) that did not open.
std::unique_ptr<Display> make_display(const std::string &program_name) {
    const char *setting = std::getenv("PINCEL_DISPLAY");
    const std::string choice = setting ? setting : "";
    if (choice == "none") return make_none_display();
    if (choice == "terminal") {
        if (auto d = make_terminal_display()) return d;
        std::fprintf(stderr, "pincel: showing nothing: standard output is not a terminal\n");
        return make_none_display();
    }
    std::string why;
    if (!choice.empty() && choice != "window")
        why = "PINCEL_DISPLAY=" + choice + " is none of window, terminal, none";
    std::string no_window;
    std::unique_ptr<Display> d = make_window_display(program_name, &no_window);
    const char *shown = "showing in a window";
    if (!d) {
        if (choice == "window" || (choice.empty() && display_named()))
            why = "no window (" + no_window + ")";
        d = make_terminal_display();
        shown = "showing in the terminal";
    }
    if (!d) {
        d = make_none_display();
        shown = "showing nothing";
    }
    if (!why.empty()) std::fprintf(stderr, "pincel: %s: %s\n", shown, why.c_str());
    return d;
}

}  // namespace pc

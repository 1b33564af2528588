// The choice of front end.
#include "display.h"

#include <unistd.h>

#include <cstdlib>

namespace pc {

// A front end that cannot be had falls back to the next one; `none` always works, so a
// setting never stops a program from running.
std::unique_ptr<Display> make_display(const std::string &program_name) {
    const char *setting = std::getenv("PINCEL_DISPLAY");
    std::string choice = setting ? setting : "";
    if (choice == "none") return make_none_display();
    if (choice == "terminal") {
        if (auto d = make_terminal_display()) return d;
        return make_none_display();
    }
    if (auto d = make_window_display(program_name)) return d;
    if (auto d = make_terminal_display()) return d;
    return make_none_display();
}

}  // namespace pc

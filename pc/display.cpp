// What every front end shares: the frame's colours and the choice of front end.
#include "display.h"

#include <unistd.h>

#include <cstdlib>

namespace pc {

std::array<uint32_t, dac_entries> frame_colours(const Frame &frame) {
    std::array<uint32_t, dac_entries> colours;
    for (int i = 0; i < dac_entries; ++i) {
        // The DAC keeps 6 bits; a frame made elsewhere may not.
        uint32_t r = expand6(frame.dac[i * 3] & 0x3F);
        uint32_t g = expand6(frame.dac[i * 3 + 1] & 0x3F);
        uint32_t b = expand6(frame.dac[i * 3 + 2] & 0x3F);
        colours[i] = r << 16 | g << 8 | b;
    }
    return colours;
}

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

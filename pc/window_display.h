// The window front end as benchmarks and tests see it: a display that also tells what its
// render thread has done.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "clock.h"
#include "display.h"

namespace pc {

struct WindowStats {
    uint64_t frames_shown = 0;      // frames handed over by show()
    uint64_t frames_presented = 0;  // new frames the render thread put on the screen
    Nanoseconds render_time{0};     // spent converting, scaling and presenting those
    uint64_t presents = 0;          // every present, redraws of the same frame included
    bool vsync = false;             // presenting waits for the monitor's refresh
    std::string renderer;           // SDL's name of the renderer that draws the window
};

class WindowDisplay : public Display {
  public:
    virtual WindowStats stats() const = 0;
};

// Null when no graphical display can be opened; `why`, when given, then says what stood in
// the way.
std::unique_ptr<WindowDisplay> open_window_display(const std::string &title,
                                                   std::string *why = nullptr);

}  // namespace pc

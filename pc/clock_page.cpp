// The page's clock. Sleeping gives the browser its turn (to paint, to take keys); it may
// wake a little late, never early, and the adapter's timeline reads the clock, not the
// number of sleeps, so a late wake-up shifts no retrace.
#include <emscripten.h>

#include <cmath>

#include "page.h"

namespace pc {

Nanoseconds PageClock::now() {
    return Nanoseconds{static_cast<int64_t>(emscripten_get_now() * 1e6)};
}

void PageClock::sleep_until(Nanoseconds deadline) {
    for (Nanoseconds t = now(); t < deadline; t = now()) {
        emscripten_sleep(static_cast<unsigned>(std::ceil((deadline - t).count() / 1e6)));
    }
}

}  // namespace pc

// What the fade benchmarks measure a fade with, and the palette they fade to.
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>

namespace bench {

inline double process_cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double wall_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A picture's palette: every byte within 0 to 63, no two neighbours alike.
inline void picture_palette(int8_t *pal) {
    for (int i = 0; i < 768; ++i) pal[i] = static_cast<int8_t>((i * 5 + i / 3) % 64);
}

}  // namespace bench

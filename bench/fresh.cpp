#include "fresh.h"

#include <cstdint>

namespace bench {

void scramble_predictor() {
    static uint64_t state = 0x9E3779B97F4A7C15;
    uint64_t x = state;
    int taken = 0;
    for (int i = 0; i < 400000 / 16; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Sixteen branches of their own; the empty asm keeps each one a branch.
#pragma GCC unroll 16
        for (int bit = 0; bit < 16; ++bit) {
            if (x >> bit & 1) {
                ++taken;
                asm volatile("");
            }
        }
    }
    benchmark::DoNotOptimize(taken);
    state = x;
}

}  // namespace bench

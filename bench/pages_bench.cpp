// Page copies and clears: Flip, FlipTo and Cls against memcpy, memmove and memset of the
// same 64000 bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "pincel.h"
#include "summary.h"

namespace {

// 320 x 200 pixels of one byte; the standard calls move this same amount, so the times compare
// directly.
constexpr size_t page_bytes = 64000;

// Two pages apart from the screen, filled so no copy meets untouched memory.
struct Pages {
    unsigned char a[page_bytes];
    unsigned char b[page_bytes];
    Pages() {
        // The cast keeps the low byte, so the pattern wraps: i = 37 gives 259, stored as 3.
        for (size_t i = 0; i < page_bytes; ++i) a[i] = static_cast<unsigned char>(i * 7);
        std::memset(b, 1, page_bytes);
    }
};

Pages pages;

void per_page(benchmark::State &state) {
    // Called after the loop, when the iteration count is final: 1000 iterations report 64,000,000
    // bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page_bytes));
}

void BM_Flip(benchmark::State &state) {
    for (auto _ : state) {
        Flip(pages.a);
        // Makes the compiler assume the memory is read, so it can't drop repeated identical
        // copies.
        benchmark::ClobberMemory();
    }
    per_page(state);
}

void BM_memcpy_to_screen(benchmark::State &state) {
    for (auto _ : state) {
        // Writes to the screen's address rather than to b, so the yardstick for Flip has the same
        // destination.
        std::memcpy(DIR_VGA, pages.a, page_bytes);
        benchmark::ClobberMemory();
    }
    per_page(state);
}

void BM_FlipTo(benchmark::State &state) {
    for (auto _ : state) {
        FlipTo(pages.a, pages.b);
        benchmark::ClobberMemory();
    }
    per_page(state);
}

void BM_memcpy(benchmark::State &state) {
    for (auto _ : state) {
        std::memcpy(pages.b, pages.a, page_bytes);
        benchmark::ClobberMemory();
    }
    per_page(state);
}

void BM_memmove(benchmark::State &state) {
    for (auto _ : state) {
        // The pages don't overlap, so this shows what memmove costs on the same work as memcpy.
        std::memmove(pages.b, pages.a, page_bytes);
        benchmark::ClobberMemory();
    }
    per_page(state);
}

void BM_Cls(benchmark::State &state) {
    uint8_t color = 0;
    for (auto _ : state) {
        // A new colour each time, starting at 1 and wrapping from 255 to 0, so successive fills
        // differ.
        Cls(++color, pages.b);
        benchmark::ClobberMemory();
    }
    per_page(state);
}

void BM_memset(benchmark::State &state) {
    uint8_t color = 0;
    for (auto _ : state) {
        std::memset(pages.b, ++color, page_bytes);
        benchmark::ClobberMemory();
    }
    per_page(state);
}

// The function names become the benchmark names, which the pairs in main must repeat exactly.
BENCHMARK(BM_Flip);
BENCHMARK(BM_memcpy_to_screen);
BENCHMARK(BM_FlipTo);
BENCHMARK(BM_memcpy);
BENCHMARK(BM_memmove);
BENCHMARK(BM_Cls);
BENCHMARK(BM_memset);

}  // namespace

int main(int argc, char **argv) {
    setenv("PINCEL_DISPLAY", "none", 1);
    // Each entry sets a library call against its yardstick with a goal for the ratio: at 1.1, a
    // memcpy of 1000 ns allows FlipTo 1100 ns.
    return bench::run(argc, argv,
                      {{"BM_Flip", "BM_memcpy_to_screen", 1.1},
                       {"BM_FlipTo", "BM_memcpy", 1.1},
                       {"BM_FlipTo", "BM_memmove", 1.1},
                       {"BM_Cls", "BM_memset", 1.1}});
}

// A fade paced by the machine's retrace (FadeIn, headless) against the same 64-step fade
// paced with SDL2 directly at 70.086 Hz: wall time, and how much of one core each takes.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "fade_clock.h"
#include "pincel.h"
#include "summary.h"

namespace {

constexpr int steps = 64;
constexpr double frame_s = 800.0 * 449 / 25.175e6;  // 70.086 Hz

using bench::picture_palette;
using bench::process_cpu_seconds;
using bench::wall_seconds;

// Runs `fade` once per iteration and reports it in frames and in percent of one core.
template <class Fade>
void time_fades(benchmark::State &state, Fade fade) {
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        double w0 = wall_seconds(), c0 = process_cpu_seconds();
        fade();
        cpu += process_cpu_seconds() - c0;
        wall += wall_seconds() - w0;
    }
    state.counters["frames"] =
        benchmark::Counter(wall / frame_s, benchmark::Counter::kAvgIterations);
    state.counters["cpu_%_of_core"] = 100 * cpu / wall;
}

void BM_FadeIn(benchmark::State &state) {
    t_paleta pal;
    picture_palette(pal);
    SetMode(0x13);
    time_fades(state, [&] {
        DelPal(0);
        FadeIn(pal);
    });
    SetMode(0x03);
}

// The fade as an SDL2 program would pace it: each step's colours into an SDL palette, then
// sleep until the step's frame is over. `spin` waits out the part of a millisecond that
// SDL_Delay cannot, on the performance counter.
void sdl_fade(const int8_t *target, bool spin) {
    SDL_Palette *palette = SDL_AllocPalette(256);
    SDL_Color colours[256];
    int8_t pal[768] = {};
    const uint64_t hz = SDL_GetPerformanceFrequency();
    const uint64_t frame = static_cast<uint64_t>(frame_s * static_cast<double>(hz));
    uint64_t deadline = SDL_GetPerformanceCounter();
    for (int step = 0; step < steps; ++step) {
        for (int i = 0; i < 768; ++i) {
            if (pal[i] < target[i]) ++pal[i];
        }
        for (int c = 0; c < 256; ++c) {
            colours[c] = {static_cast<Uint8>(pal[3 * c] * 255 / 63),
                          static_cast<Uint8>(pal[3 * c + 1] * 255 / 63),
                          static_cast<Uint8>(pal[3 * c + 2] * 255 / 63), 255};
        }
        SDL_SetPaletteColors(palette, colours, 0, 256);
        deadline += frame;
        uint64_t now = SDL_GetPerformanceCounter();
        if (now < deadline) SDL_Delay(static_cast<Uint32>((deadline - now) * 1000 / hz));
        while (spin && SDL_GetPerformanceCounter() < deadline) {
        }
    }
    SDL_FreePalette(palette);
}

void BM_sdl_fade_delay(benchmark::State &state) {
    t_paleta pal;
    picture_palette(pal);
    time_fades(state, [&] { sdl_fade(pal, false); });
}

void BM_sdl_fade_delay_spin(benchmark::State &state) {
    t_paleta pal;
    picture_palette(pal);
    time_fades(state, [&] { sdl_fade(pal, true); });
}

BENCHMARK(BM_FadeIn)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sdl_fade_delay)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sdl_fade_delay_spin)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    setenv("PINCEL_DISPLAY", "none", 1);
    SDL_Init(SDL_INIT_TIMER);  // no video: the fade is paced, not shown
    // Wall times match by design; what differs is in the counters.
    int status = bench::run(argc, argv, {});
    SDL_Quit();
    return status;
}

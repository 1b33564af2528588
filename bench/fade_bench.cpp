// Fades on the live machine, headless: wall time per fade (64 frames at 70.086 Hz, about
// 0.913 s) and how much of one core the process spends meanwhile.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "fade_clock.h"
#include "pincel.h"
#include "vga.h"

namespace {

using bench::picture_palette;
using bench::process_cpu_seconds;
using bench::wall_seconds;

// Times each fade on its own, leaving out what `before` does to set it up.
template <class Before, class Fade>
void time_fades(benchmark::State &state, Before before, Fade fade) {
    SetMode(0x13);
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        before();
        state.ResumeTiming();
        double w0 = wall_seconds(), c0 = process_cpu_seconds();
        fade();
        cpu += process_cpu_seconds() - c0;
        wall += wall_seconds() - w0;
    }
    SetMode(0x03);
    double frame_s = std::chrono::duration<double>(pc::Vga::frame_period_ns).count();
    state.counters["frames"] =
        benchmark::Counter(wall / frame_s, benchmark::Counter::kAvgIterations);
    state.counters["cpu_%_of_core"] = 100 * cpu / wall;
}

void BM_FadeIn(benchmark::State &state) {
    t_paleta pal;
    picture_palette(pal);
    time_fades(
        state, [] { DelPal(0); }, [&] { FadeIn(pal); });
}

void BM_FadeOut(benchmark::State &state) {
    t_paleta pal;
    picture_palette(pal);
    time_fades(
        state, [&] { SetPal(pal); }, [] { FadeOut(); });
}

BENCHMARK(BM_FadeIn)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_FadeOut)
    ->Iterations(5)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    // Headless whatever the caller's environment says, before the machine first starts.
    setenv("PINCEL_DISPLAY", "none", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

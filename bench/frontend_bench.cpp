// One frame's cost in each front end. The terminal: bytes sent and time to render each
// frame of a 64-step fade, at a few terminal sizes. The window: what show() costs the
// program (it must not wait) and how long the render thread takes to put a frame on the
// screen; it needs a graphical display (DISPLAY, or SDL_VIDEODRIVER=dummy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "terminal_render.h"
#include "window_display.h"

namespace {

constexpr int fade_steps = 64;

// A picture with every colour in use, its palette a smooth ramp, at each step of a fade:
// in diagonal stripes a pixel wide (no two neighbouring cells alike, the worst case), or
// in blocks of 16 x 16 pixels, closer to what a picture has.
std::vector<pc::Frame> fade(bool blocks = false) {
    pc::Frame picture{};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            picture.pixels[y * 320 + x] =
                blocks ? (x / 16 + 20 * (y / 16)) & 255 : (x + 2 * y) & 255;
    std::array<uint8_t, 768> full;
    for (int i = 0; i < 256; ++i) {
        full[3 * i] = static_cast<uint8_t>(i / 4);
        full[3 * i + 1] = static_cast<uint8_t>(63 - i / 4);
        full[3 * i + 2] = static_cast<uint8_t>((i * 3 / 4) % 64);
    }
    std::vector<pc::Frame> frames(fade_steps, picture);
    for (int s = 0; s < fade_steps; ++s)
        for (int i = 0; i < 768; ++i)
            frames[s].dac[i] = static_cast<uint8_t>(full[i] * (s + 1) / fade_steps);
    return frames;
}

void BM_TerminalFadeFrame(benchmark::State &state) {
    const auto colours =
        state.range(2) ? pc::TerminalColours::xterm256 : pc::TerminalColours::direct;
    pc::TerminalRenderer renderer(colours);
    renderer.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::vector<pc::Frame> frames = fade(state.range(3) != 0);
    std::string out;
    renderer.render(frames.back(), out);
    const double full_frame = static_cast<double>(out.size());
    uint64_t bytes = 0, frames_done = 0;
    size_t step = 0;
    for (auto _ : state) {
        out.clear();
        renderer.render(frames[step], out);
        benchmark::DoNotOptimize(out.data());
        bytes += out.size();
        frames_done++;
        step = (step + 1) % frames.size();
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / frames_done;
    state.counters["full_frame_bytes"] = full_frame;
    // A fade at 70 frames a second, as a link would have to carry it.
    state.counters["kB_per_s_at_70Hz"] = static_cast<double>(bytes) / frames_done * 70 / 1000;
}
BENCHMARK(BM_TerminalFadeFrame)
    ->ArgNames({"cols", "rows", "xterm256", "blocks"})
    ->Args({80, 24, 0, 0})
    ->Args({100, 40, 0, 0})
    ->Args({200, 60, 0, 0})
    ->Args({100, 40, 1, 0})
    ->Args({100, 40, 0, 1})
    ->Args({100, 40, 1, 1});

// The program's side: handing a frame over, which must never wait for the monitor.
void BM_WindowShow(benchmark::State &state) {
    auto window = pc::open_window_display("frontend_bench");
    if (!window) {
        state.SkipWithError("no graphical display");
        return;
    }
    window->set_mode(0x13);
    const std::vector<pc::Frame> frames = fade();
    size_t step = 0;
    for (auto _ : state) {
        window->show(frames[step]);
        step = (step + 1) % frames.size();
    }
    window->set_mode(3);
}
BENCHMARK(BM_WindowShow)->UseRealTime();

// The render thread's side: a frame handed over until it has been presented (convert,
// upload, scale, present; with vsync this includes the wait for the monitor).
void BM_WindowFrame(benchmark::State &state) {
    auto window = pc::open_window_display("frontend_bench");
    if (!window) {
        state.SkipWithError("no graphical display");
        return;
    }
    window->set_mode(0x13);
    const std::vector<pc::Frame> frames = fade();
    size_t step = 0;
    for (auto _ : state) {
        uint64_t presented = window->stats().frames_presented;
        window->show(frames[step]);
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (window->stats().frames_presented == presented) {
            if (std::chrono::steady_clock::now() > give_up) {
                state.SkipWithError("the window presents nothing");
                return;
            }
            std::this_thread::yield();
        }
        step = (step + 1) % frames.size();
    }
    pc::WindowStats stats = window->stats();
    state.counters["render_ms"] =
        stats.frames_presented
            ? std::chrono::duration<double, std::milli>(stats.render_time).count() /
                  stats.frames_presented
            : 0.0;
    state.counters["vsync"] = stats.vsync;
    state.SetLabel(stats.renderer);
    window->set_mode(3);
}
BENCHMARK(BM_WindowFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

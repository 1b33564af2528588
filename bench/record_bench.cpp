// What a recording costs the program per frame of the adapter, against the frame period:
// the recorder given the screen at every frame of a course, on a manual clock, writing
// to a file. Courses: a 64-step fade of the photograph (every colour changes, no pixel),
// a sprite moving over it (a small part changes), noise (every pixel changes, the worst
// case) and a still picture (a key wait: nothing changes).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pincel.h"
#include "recorder.h"
#include "summary.h"

namespace {

using pc::Nanoseconds;

constexpr int fade_steps = 64;

struct Picture {
    std::array<uint8_t, 64000> pixels{};
    std::array<uint8_t, 768> dac{};
};

const Picture &photo() {
    static const Picture picture = [] {
        Picture p;
        t_paleta pal;
        const std::string path = PINCEL_BENCH_FIXTURES "/photo-im.pcx";
        if (LoadPcx(path.c_str(), 0, 0, pal, p.pixels.data()) != 1) std::abort();
        for (int i = 0; i < 768; ++i) p.dac[i] = static_cast<uint8_t>(pal[i]);
        return p;
    }();
    return picture;
}

// The frames of a course, which repeats.
std::vector<pc::Frame> course(int which) {
    const Picture &p = photo();
    pc::Frame base;
    base.pixels = p.pixels;
    base.dac = p.dac;
    std::vector<pc::Frame> frames;
    if (which == 0) {
        for (int k = 0; k < fade_steps; ++k) {
            frames.push_back(base);
            for (int i = 0; i < 768; ++i)
                frames.back().dac[i] = static_cast<uint8_t>(p.dac[i] * (k + 1) / fade_steps);
        }
    } else if (which == 1) {
        for (int k = 0; k < fade_steps; ++k) {
            frames.push_back(base);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    frames.back().pixels[(80 + y) * 320 + 4 * k + x] = static_cast<uint8_t>(x ^ y);
        }
    } else if (which == 2) {
        std::srand(1);
        for (int k = 0; k < fade_steps; ++k) {
            frames.push_back(base);
            for (uint8_t &px : frames.back().pixels) px = static_cast<uint8_t>(std::rand());
        }
    } else {
        frames.push_back(base);
    }
    return frames;
}

void BM_Record(benchmark::State &state) {
    const std::vector<pc::Frame> frames = course(static_cast<int>(state.range(0)));
    const std::string path = "/tmp/pincel-record-bench-" + std::to_string(getpid()) + ".gif";
    std::vector<unsigned char> memory(64000);
    pc::ManualClock clock;
    pc::Vga vga(memory.data(), clock);
    auto recorder = std::make_unique<pc::Recorder>(path, clock);
    recorder->set_mode(pc::mode_graphics);
    size_t k = 0;
    for (auto _ : state) {
        clock.sleep_until(pc::Vga::next_frame(clock.now()));
        recorder->show(frames[k]);
        k = (k + 1) % frames.size();
    }
    recorder.reset();
    std::remove(path.c_str());
}
BENCHMARK(BM_Record)->ArgName("course")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The adapter's frame period, the time each recorded frame may take 5% of.
void BM_FramePeriod(benchmark::State &state) {
    for (auto _ : state)
        state.SetIterationTime(std::chrono::duration<double>(pc::Vga::frame_period_ns).count());
}
BENCHMARK(BM_FramePeriod)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    const std::string period = "BM_FramePeriod/manual_time";
    return bench::run(argc, argv,
                      {{"BM_Record/course:0", period, 0.05},
                       {"BM_Record/course:1", period, 0.05},
                       {"BM_Record/course:2", period, 0.05},
                       {"BM_Record/course:3", period, 0.05}});
}

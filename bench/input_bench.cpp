// The keyboard, the mouse and the timer on the live machine.
//
// In this process, with standard input a pipe that stays open and silent and no front end:
// what one call of pc_kbhit, pc_keydown or pc_ticks costs in a loop that draws a frame
// between calls (goal: under 1 us), and the share of a core that a loop doing nothing but poll
// pc_kbhit, pc_ticks or the status port takes for a second of real time (goal: under 1%).
//
// Then a program that draws and looks at pc_keydown (key_latency_probe), in a terminal (a
// pseudo-terminal) and in a window (an Xvfb of the benchmark's own, keys sent with XTest):
// the time from a key press to the moment the program sees the key held, told through a
// pipe (goal: within one of the adapter's frames, 14.3 ms).
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "pc.h"
#include "pincel.h"
#include "summary.h"
#include "support/xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;

unsigned char background[64000], page[64000];

// One call between two frames' drawing (a background page copied, a box on it), timed
// alone.
template <typename Call>
void between_drawing(benchmark::State &state, Call call) {
    int n = 0;
    Clock::duration in_calls{0};
    for (auto _ : state) {
        FlipTo(background, page);
        FillBox(static_cast<int16_t>(n % 288), 10, 31, 31, static_cast<uint8_t>(n), page);
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(call());
        in_calls += Clock::now() - t0;
        ++n;
    }
    state.counters["ns_per_call"] =
        std::chrono::duration<double, std::nano>(in_calls).count() / static_cast<double>(n);
}

void BM_KbhitBetweenDrawing(benchmark::State &state) {
    between_drawing(state, [] { return pc_kbhit(); });
}
void BM_KeydownBetweenDrawing(benchmark::State &state) {
    between_drawing(state, [] { return pc_keydown(0x48); });
}
void BM_TicksBetweenDrawing(benchmark::State &state) {
    between_drawing(state, [] { return pc_ticks(); });
}

double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A second of nothing but polls: the share of a core it took.
template <typename Poll>
void polling(benchmark::State &state, Poll poll) {
    for (auto _ : state) {
        double cpu0 = process_cpu_seconds();
        auto start = Clock::now(), end = start + std::chrono::seconds(1);
        uint64_t calls = 0;
        while (Clock::now() < end) {
            benchmark::DoNotOptimize(poll());
            ++calls;
        }
        double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(wall);
        state.counters["core_percent"] = 100 * (process_cpu_seconds() - cpu0) / wall;
        state.counters["calls"] = static_cast<double>(calls);
    }
}

void BM_PollKbhit(benchmark::State &state) {
    polling(state, [] { return pc_kbhit(); });
}
void BM_PollTicks(benchmark::State &state) {
    polling(state, [] { return pc_ticks(); });
}
void BM_PollStatusPort(benchmark::State &state) {
    polling(state, [] { return pc_inb(0x3DA); });
}

// The probe on a pseudo-terminal, its descriptor 3 a pipe to us.
struct Probe {
    pid_t pid = -1;
    int terminal = -1;
    int told = -1;
};

Probe start_probe(const std::vector<std::string> &settings) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    winsize size{25, 80, 0, 0};
    Probe p;
    p.pid = forkpty(&p.terminal, nullptr, nullptr, &size);
    if (p.pid == 0) {
        dup2(fds[1], 3);
        for (const std::string &s : settings) putenv(const_cast<char *>(s.c_str()));
        execl(KEY_LATENCY_PROBE_PATH, KEY_LATENCY_PROBE_PATH, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    p.told = fds[0];
    return p;
}

// Waits for the probe's next word, reading away what it draws meanwhile; false after 2 s.
bool wait_told(const Probe &p) {
    auto end = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < end) {
        pollfd fds[2] = {{p.told, POLLIN, 0}, {p.terminal, POLLIN, 0}};
        if (poll(fds, 2, 100) <= 0) continue;
        char buffer[65536];
        if (fds[1].revents & POLLIN) (void)!read(p.terminal, buffer, sizeof buffer);
        if (fds[0].revents & POLLIN) return read(p.told, buffer, 1) == 1;
    }
    return false;
}

void stop_probe(Probe &p) {
    kill(p.pid, SIGTERM);
    waitpid(p.pid, nullptr, 0);
    close(p.terminal);
    close(p.told);
}

// Presses A and S in turn, each at a different moment of the adapter's frame, and times
// each press until the probe has seen it.
template <typename Press>
void latency(benchmark::State &state, Probe &probe, Press press) {
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::microseconds(20'000 + 1'300 * (n % 11)));
        auto t0 = Clock::now();
        press(n++ % 2);
        if (!wait_told(probe)) return state.SkipWithError("the probe never saw the key");
        double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        state.SetIterationTime(took / 1000);
        ms.push_back(took);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
}

void BM_KeyToKeydownTerminal(benchmark::State &state) {
    Probe p = start_probe({"PINCEL_DISPLAY=terminal", "TERM=xterm-256color"});
    if (!wait_told(p)) return state.SkipWithError("the probe did not start");
    latency(state, p, [&](int which) {
        // A legacy terminal's key: the next one ends the last one's hold.
        (void)!write(p.terminal, which ? "s" : "a", 1);
    });
    stop_probe(p);
}

void BM_KeyToKeydownWindow(benchmark::State &state) {
    testing_support::Xvfb x = testing_support::start_xvfb(1280, 1024);
    if (x.display.empty()) return state.SkipWithError("no Xvfb");
    Display *dpy = XOpenDisplay(x.display.c_str());
    if (!dpy) return state.SkipWithError("no X connection");
    Probe p = start_probe({"PINCEL_DISPLAY=window", "DISPLAY=" + x.display});
    if (!wait_told(p)) return state.SkipWithError("the probe did not start");
    // The window opens in the middle of the screen; with no window manager the key goes
    // where the pointer is.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    XTestFakeMotionEvent(dpy, 0, 640, 512, 0);
    XSync(dpy, False);
    const KeyCode codes[2] = {XKeysymToKeycode(dpy, XK_a), XKeysymToKeycode(dpy, XK_s)};
    int last = -1;
    latency(state, p, [&](int which) {
        if (last >= 0) XTestFakeKeyEvent(dpy, codes[last], False, 0);
        XTestFakeKeyEvent(dpy, codes[which], True, 0);
        XFlush(dpy);
        last = which;
    });
    if (last >= 0) XTestFakeKeyEvent(dpy, codes[last], False, 0);
    XSync(dpy, False);
    stop_probe(p);
    XCloseDisplay(dpy);
    testing_support::stop_xvfb(x);
}

}  // namespace

BENCHMARK(BM_KbhitBetweenDrawing);
BENCHMARK(BM_KeydownBetweenDrawing);
BENCHMARK(BM_TicksBetweenDrawing);
BENCHMARK(BM_PollKbhit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollTicks)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollStatusPort)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToKeydownTerminal)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToKeydownWindow)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // Standard input a pipe that stays open and silent: the console looks at it as it
    // would at a terminal nobody types in. No front end.
    int silent[2];
    if (pipe(silent) != 0 || dup2(silent[0], STDIN_FILENO) < 0) return 1;
    setenv("PINCEL_DISPLAY", "none", 1);
    return bench::run(argc, argv, {});
}

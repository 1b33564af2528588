// The window front end's cost as a person meets it, under an Xvfb of the benchmark's own
// (1920 x 1080, Mesa's software GL): crudo with PINCEL_DISPLAY=window, against a minimal
// SDL2 program (window_peer) showing the same fade in a window of the same size. For each:
// the CPU of the program, all its threads, and of the X server, for 3 s at the prompt with
// the window hidden, for the fade in (1.5 s from the key: 64 frames and the window's
// showing), and for 3 s with the picture still.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "summary.h"
#include "support/xvfb.h"
#include "window_render.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int desktop_w = 1920, desktop_h = 1080;
constexpr std::chrono::milliseconds settle{500}, still{3000}, fade{1500};

// CPU time of every live thread of `pid`, in seconds.
double cpu_seconds(pid_t pid) {
    double total = 0;
    std::error_code error;
    for (const auto &task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stat(task.path() / "schedstat");
        double ns = 0;
        if (stat >> ns) total += ns * 1e-9;
    }
    return total;
}

testing_support::Xvfb xvfb;

struct Program {
    std::string name;
    std::vector<std::string> argv;
    std::string prompt;
};

struct Child {
    pid_t pid = -1;
    int terminal = -1;
};

Child start(const Program &p, const fs::path &dir) {
    winsize size{25, 80, 0, 0};
    Child c;
    c.pid = forkpty(&c.terminal, nullptr, nullptr, &size);
    if (c.pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("DISPLAY", xvfb.display.c_str(), 1);
        setenv("PINCEL_DISPLAY", "window", 1);
        unsetenv("SDL_VIDEODRIVER");
        std::vector<char *> args;
        for (const std::string &a : p.argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return c;
}

// Keeps the terminal drained while time passes, so the program never blocks on it.
void pass(int terminal, std::chrono::milliseconds how_long) {
    auto end = Clock::now() + how_long;
    while (Clock::now() < end) {
        pollfd p{terminal, POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (poll(&p, 1, static_cast<int>(std::max<long>(1, left.count()))) == 1) {
            char buffer[4096];
            if (read(terminal, buffer, sizeof buffer) <= 0) return;
        }
    }
}

struct Cost {
    double program = 0, server = 0;  // CPU seconds
};

Cost measure(const Child &c, std::chrono::milliseconds how_long) {
    double p0 = cpu_seconds(c.pid), x0 = cpu_seconds(xvfb.pid);
    pass(c.terminal, how_long);
    return {cpu_seconds(c.pid) - p0, cpu_seconds(xvfb.pid) - x0};
}

fs::path folder() {
    fs::path dir = fs::temp_directory_path() / ("pincel-window-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const char *s : {"present.raw", "present.pal"})
        fs::copy_file(fs::path(PINCEL_EXAMPLES) / s, dir / s, fs::copy_options::overwrite_existing);
    return dir;
}

enum class State { hidden, fade, still };

// The idle states' CPU, in percent of one core, for the goals after the runs.
std::map<std::string, double> idle_percent;

// One course of the program per iteration; the iteration's time is the program's CPU time
// in `state`, the X server's beside it.
void BM_window(benchmark::State &state, const Program *p, State which) {
    if (xvfb.display.empty()) return state.SkipWithError("no Xvfb");
    const fs::path dir = folder();
    double wall = 0, server = 0, program = 0;
    for (auto _ : state) {
        Child c = start(*p, dir);
        if (!bench::wait_for(c.terminal, p->prompt)) {
            kill(c.pid, SIGKILL);
            waitpid(c.pid, nullptr, 0);
            close(c.terminal);
            return state.SkipWithError("no prompt");
        }
        pass(c.terminal, settle);
        Cost cost;
        std::chrono::milliseconds span = which == State::fade ? fade : still;
        if (which == State::hidden) cost = measure(c, still);
        if (write(c.terminal, "\r", 1) != 1) return state.SkipWithError("no key");
        if (which == State::fade) cost = measure(c, fade);
        if (which == State::still) {
            pass(c.terminal, fade);
            cost = measure(c, still);
        }
        if (write(c.terminal, "\r", 1) != 1) return state.SkipWithError("no key");
        pass(c.terminal, std::chrono::milliseconds(1200));
        kill(c.pid, SIGKILL);
        waitpid(c.pid, nullptr, 0);
        close(c.terminal);
        state.SetIterationTime(cost.program);
        program += cost.program;
        server += cost.server;
        wall += std::chrono::duration<double>(span).count();
    }
    fs::remove_all(dir);
    const auto n = static_cast<double>(state.iterations());
    if (which != State::fade)
        idle_percent[p->name + (which == State::hidden ? " hidden" : " still")] =
            100 * program / wall;
    state.counters["cpu_%_of_core"] = 100 * program / wall;
    state.counters["x_server_%_of_core"] = 100 * server / wall;
    state.counters["x_server_cpu_ms"] = 1e3 * server / n;
}

}  // namespace

int main(int argc, char **argv) {
    xvfb = testing_support::start_xvfb(desktop_w, desktop_h);
    const int scale = pc::window_scale(desktop_w, desktop_h);
    static const Program crudo{"crudo", {CRUDO_PATH}, "continuar..."};
    static const Program sdl2{"sdl2",
                              {WINDOW_PEER_PATH, std::to_string(scale * pc::screen_width),
                               std::to_string(scale * pc::monitor_height)},
                              "ready"};
    const std::pair<const char *, State> states[] = {
        {"hidden", State::hidden}, {"fade", State::fade}, {"still", State::still}};
    for (const Program *p : {&crudo, &sdl2}) {
        for (auto [name, which] : states) {
            if (p == &sdl2 && which == State::hidden) continue;
            benchmark::RegisterBenchmark(("window/" + p->name + "/" + name).c_str(), BM_window, p,
                                         which)
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    int status = bench::run(argc, argv,
                            {{"window/crudo/fade/iterations:3/manual_time",
                              "window/sdl2/fade/iterations:3/manual_time", 1.0}});
    std::printf("\nIdle, %% of one core (goal: below 1)\n");
    for (const auto &[name, percent] : idle_percent)
        std::printf("%-46s %7.3f %s\n", name.c_str(), percent, percent < 1 ? "met" : "MISSED");
    testing_support::stop_xvfb(xvfb);
    return status;
}

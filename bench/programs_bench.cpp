// The viewers as processes, headless in a pseudo-terminal, each in a folder with its sample
// files: time from start to the prompt, and the whole process's peak memory, against a C++
// "hello world" built the same way.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Program {
    std::string name;
    std::string path;
    std::vector<std::string> samples;  // files of examples/ it reads
    std::string prompt;                // the text it waits for a key after
    int keys;                          // the keys its course waits for
};

const std::vector<Program> programs = {
    {"hello", HELLO_PATH, {}, "Hello, world", 1},
    {"hello_sdl", HELLO_SDL_PATH, {}, "Hello, world", 1},
    {"crudo", CRUDO_PATH, {"present.raw", "present.pal"}, "continuar...", 2},
    {"pantalla", PANTALLA_PATH, {"eyes.pcx"}, "continuar...", 2},
    {"recuadro", RECUADRO_PATH, {"toast.pcx"}, "continuar...", 2},
};

struct Child {
    pid_t pid;
    int terminal;  // the pseudo-terminal's master side
};

// Starts the program headless on an 80 x 25 pseudo-terminal, in `dir`.
Child start(const Program &p, const fs::path &dir) {
    winsize size{25, 80, 0, 0};
    int terminal;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("PINCEL_DISPLAY", "none", 1);
        execl(p.path.c_str(), p.path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return {pid, terminal};
}

// The shared objects mapped into the process, and whether SDL is among them.
struct Libraries {
    int count = 0;
    bool sdl = false;
};

Libraries libraries_of(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> seen;
    Libraries l;
    for (std::string line; std::getline(maps, line);) {
        auto at = line.find('/');
        if (at == std::string::npos || line.find(".so", at) == std::string::npos) continue;
        std::string file = line.substr(at);
        if (std::find(seen.begin(), seen.end(), file) != seen.end()) continue;
        seen.push_back(file);
        ++l.count;
        l.sdl = l.sdl || file.find("libSDL2") != std::string::npos;
    }
    return l;
}

// Waits for the child's end: its peak resident memory in kB, or -1 when it hangs.
long finish(const Child &c, int timeout_s) {
    rusage usage{};
    int status;
    for (int waited = 0; waited < timeout_s * 100; ++waited) {
        if (wait4(c.pid, &status, WNOHANG, &usage) == c.pid) {
            close(c.terminal);
            return usage.ru_maxrss;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(c.pid, SIGKILL);
    wait4(c.pid, &status, 0, &usage);
    close(c.terminal);
    return -1;
}

fs::path folder_for(const Program &p) {
    fs::path dir = fs::temp_directory_path() / ("pincel-programs-" + p.name);
    fs::create_directories(dir);
    for (const std::string &s : p.samples) {
        fs::copy_file(fs::path(PINCEL_EXAMPLES) / s, dir / s, fs::copy_options::overwrite_existing);
    }
    return dir;
}

// What each program measured, for the table after the runs.
std::map<std::string, std::vector<double>> prompt_ms;
std::map<std::string, long> peak_kb;

// Start to prompt; the program is then killed. Manual time: the time to the prompt.
void BM_prompt(benchmark::State &state, const Program *p) {
    fs::path dir = folder_for(*p);
    Libraries libraries;
    long rss = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        Child c = start(*p, dir);
        bool prompted = bench::wait_for(c.terminal, p->prompt);
        double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        libraries = libraries_of(c.pid);
        kill(c.pid, SIGKILL);
        rss = std::max(rss, finish(c, 5));
        if (!prompted) return state.SkipWithError("no prompt");
        state.SetIterationTime(seconds);
        prompt_ms[p->name].push_back(seconds * 1e3);
    }
    state.counters["rss_at_prompt_kB"] = static_cast<double>(rss);
    state.counters["shared_objects"] = libraries.count;
    state.counters["sdl_loaded"] = libraries.sdl;
}

// The whole course: prompt, a key, the fade in, a key, the fade out, the end.
void BM_course(benchmark::State &state, const Program *p) {
    fs::path dir = folder_for(*p);
    long peak = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        Child c = start(*p, dir);
        if (!bench::wait_for(c.terminal, p->prompt)) {
            finish(c, 0);
            return state.SkipWithError("no prompt");
        }
        // A line, which a terminal in cooked mode hands over too; a viewer fades in after
        // its first key.
        for (int k = 0; k < p->keys; ++k) {
            if (k > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            if (write(c.terminal, "\r", 1) != 1) return state.SkipWithError("no key");
        }
        long rss = finish(c, 10);
        if (rss < 0) return state.SkipWithError("the program did not end");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        peak = std::max(peak, rss);
    }
    state.counters["peak_rss_kB"] = static_cast<double>(peak);
    peak_kb[p->name] = std::max(peak_kb[p->name], peak);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? -1 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The goals are differences from "hello world": 5 ms to the prompt, 1 MB of peak memory.
void print_differences() {
    if (!prompt_ms.count("hello") && !peak_kb.count("hello")) return;
    std::printf("\nAgainst \"hello world\" (goals: prompt within 5 ms, peak within 1 MB)\n");
    std::printf("%-10s %12s %10s %14s %12s\n", "program", "prompt ms", "+ms", "peak kB", "+kB");
    for (const Program &p : programs) {
        double ms = median(prompt_ms[p.name]);
        long kb = peak_kb.count(p.name) ? peak_kb[p.name] : -1;
        double dms = ms - median(prompt_ms["hello"]);
        long dkb = kb - (peak_kb.count("hello") ? peak_kb["hello"] : 0);
        std::printf("%-10s %12.2f %10.2f %14ld %12ld", p.name.c_str(), ms, dms, kb, dkb);
        if (p.keys > 1) {
            std::printf("  %s %s", dms <= 5 ? "met" : "MISSED", dkb <= 1024 ? "met" : "MISSED");
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char **argv) {
    for (const Program &p : programs) {
        benchmark::RegisterBenchmark(("programs/" + p.name + "/prompt").c_str(), BM_prompt, &p)
            ->Iterations(20)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const Program &p : programs) {
        benchmark::RegisterBenchmark(("programs/" + p.name + "/course").c_str(), BM_course, &p)
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    int status = bench::run(argc, argv, {});
    print_differences();
    for (const Program &p : programs) {
        fs::remove_all(fs::temp_directory_path() / ("pincel-programs-" + p.name));
    }
    return status;
}

// Calls on inputs the CPU has not just seen: each timed call takes an input picked at random
// from many, after the branch predictor has been filled with random outcomes outside the
// timing, as a program meets a picture it loads once. The repeated-input benchmarks beside
// these show the same work once the predictor has learnt its input.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <random>

namespace bench {

// Runs 400,000 branches on random bits at 16 places, so that what the predictor learnt from
// the last call is gone.
void scramble_predictor();

// Times `call(i)` alone for each iteration, i picked at random from [0, inputs). Register
// the benchmark with UseManualTime() and a fixed number of iterations (fresh_iterations):
// the scrambling costs about a millisecond per call.
template <class Call>
void time_fresh(benchmark::State &state, size_t inputs, Call call) {
    std::mt19937 pick(1993);
    std::uniform_int_distribution<size_t> any(0, inputs - 1);
    for (auto _ : state) {
        const size_t i = any(pick);
        scramble_predictor();
        const auto start = std::chrono::steady_clock::now();
        call(i);
        benchmark::ClobberMemory();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

constexpr int fresh_iterations = 1000;

// What Google Benchmark appends to the name of a benchmark so registered.
inline const char *const fresh_suffix = "/iterations:1000/manual_time";

}  // namespace bench

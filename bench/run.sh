#!/usr/bin/env bash
# Builds every benchmark in release mode and runs them all, one after another, on this
# machine. Ratios, not absolute times, are what to compare between machines.
#
#   bench/run.sh [build directory]       (default: build-bench)
#
# Extra arguments for Google Benchmark go in BENCH_ARGS, for example
#   BENCH_ARGS=--benchmark_filter=photo bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --bench
build=${1:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPINCEL_BENCH=ON >/dev/null
targets=(pcx_bench draw_bench pages_bench loaders_bench fade_peer_bench fade_bench
         frontend_bench programs_bench window_bench record_bench input_bench)
cmake --build "$build" --target "${targets[@]}"

# Medians of repetitions taken in shuffled order, so that a noisy moment of a shared
# machine does not fall on one side of a ratio only.
repeat=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true
        --benchmark_enable_random_interleaving=true)
export PINCEL_DISPLAY=none SDL_VIDEODRIVER=dummy
for b in pcx_bench draw_bench pages_bench loaders_bench record_bench; do
    echo "== $b"
    "$build/bench/$b" "${repeat[@]}" ${BENCH_ARGS:-}
done
# These time whole fades and whole processes, a fixed number of times each.
# window_bench starts an Xvfb of its own and gives its programs a window there.
# input_bench starts an Xvfb of its own too, for its window.
for b in fade_peer_bench fade_bench frontend_bench programs_bench window_bench input_bench; do
    echo "== $b"
    "$build/bench/$b" ${BENCH_ARGS:-}
done

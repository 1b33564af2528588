#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs every one of them at once for the given
# number of seconds, then prints a table of executions, corpus size and findings.
#
#   fuzz/run.sh 600
#
# Each target starts from its seeds in fuzz/corpus/<target> and keeps what it finds in
# build-fuzz/fuzz-run/<target>/: corpus/ (grows from run to run), artifacts/ (this run's
# inputs that broke a promise, crashed, leaked, ran out of memory or time) and log.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: fuzz/run.sh <seconds>}
build=build-fuzz
targets=(load_raw load_pal load_pcx carga_pcx load_pic_head load_pic load_cel load_spr load_sprite
    input_script terminal_input)

# The longest input worth trying: whole PIC files and full-page pictures need 64800 bytes.
max_len() {
    case $1 in
        load_pal) echo 2048 ;;
        load_sprite) echo 8192 ;;
        input_script | terminal_input) echo 4096 ;;
        *) echo 70000 ;;
    esac
}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPINCEL_FUZZ=ON -DPINCEL_TESTS=OFF -DPINCEL_WERROR=ON >/dev/null
cmake --build "$build" --target fuzz_all

# A cel may ask for 65535 x 65535 pixels: the loader must be able to try, and to get null.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

pids=()
for t in "${targets[@]}"; do
    run="$build/fuzz-run/$t"
    rm -rf "$run/artifacts"
    mkdir -p "$run/corpus" "$run/artifacts"
    # One worker per target; it carries on after a finding and keeps every input.
    "$build/fuzz/fuzz_$t" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
        -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=10 \
        -rss_limit_mb=4096 -malloc_limit_mb=4200 \
        -artifact_prefix="$run/artifacts/" "$run/corpus" "fuzz/corpus/$t" >"$run/log" 2>&1 &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

echo "| Target | Executions | Seconds | Seeds | Corpus found | Findings |"
echo "|---|---:|---:|---:|---:|---:|"
for t in "${targets[@]}"; do
    run="$build/fuzz-run/$t"
    # Fork mode reports "#<executions>: cov: ... time: <seconds>s ..." as it goes.
    last=$(grep -E '^#[0-9]+: cov:' "$run/log" | tail -n 1 || true)
    execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
    secs=$(sed -E 's/.* time: ([0-9]+)s.*/\1/' <<<"$last")
    seeds=$(find "fuzz/corpus/$t" -type f | wc -l)
    corpus=$(find "$run/corpus" -type f | wc -l)
    findings=$(find "$run/artifacts" -type f | wc -l)
    echo "| $t | ${execs:-?} | ${secs:-?} | $seeds | $corpus | $findings |"
    [[ $findings -eq 0 ]] || status=1
done
exit "$status"

#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and runs each one for
# the given number of seconds (default 60), all at once, starting from the committed seed corpus. New
# inputs go to a working corpus in the build folder; a crash leaves its input there as crash-*.
#   bash scripts/fuzz.sh [seconds] [--real-budget MiB]
# With --real-budget the targets run inside a memory control group of MiB (see scripts/memory-group.sh) on
# the machine's own image memory budget instead of the lowered one they take otherwise: huge headers then
# meet the limits a user's machine has. It is not part of the checks run for every change.
# QUARNEL_FUZZ_BUILD_DIR chooses the build folder (default build/fuzz, the fuzz preset's).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
real_mib=""
if [ "${2:-}" = --real-budget ]; then
    real_mib=${3:-2048}
fi
dir=${QUARNEL_FUZZ_BUILD_DIR:-build/fuzz}

cmake --preset fuzz -B "$dir" >/dev/null
targets=$(sed -n 's/^QUARNEL_FUZZ_TARGETS:INTERNAL=//p' "$dir/CMakeCache.txt" | tr ';' ' ')
if [ -z "$targets" ]; then
    echo "fuzz.sh: no fuzz targets configured (clang missing, or the units are not written yet)" >&2
    exit 1
fi
# shellcheck disable=SC2086
cmake --build "$dir" -j "$(nproc)" --target $targets

work="$dir/fuzz-work"
mkdir -p "$work"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Allocations the system libraries under Qt make once and keep (the window targets start Qt).
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
launcher=()
rss_limit=2048
if [ -n "$real_mib" ]; then
    source scripts/memory-group.sh
    make_memory_group "$real_mib" || exit 2
    trap remove_memory_group EXIT
    export QUARNEL_FUZZ_REAL_BUDGET=1
    # The sanitizer's quarantine of freed memory is no memory the program holds; kept small, it leaves
    # the group to the program.
    export ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=32"
    rss_limit=$real_mib
    echo "at the real budget, one target after another, inside a memory control group of $real_mib MiB:" \
        "${group:-systemd scope}"
fi
run_target() {
    local t=$1 name=${1#fuzz_}
    mkdir -p "$work/$name"
    "${launcher[@]}" "$dir/tests/fuzz/$t" "$work/$name" "tests/fuzz/corpus/$name" -max_total_time="$seconds" -timeout=20 \
        -rss_limit_mb="$rss_limit" -print_final_stats=1 -artifact_prefix="$work/$name-" >"$work/$name.log" 2>&1
}
failed=0
if [ -n "$real_mib" ]; then
    # Alone in the group, each target meets the whole of it.
    for t in $targets; do
        run_target "$t" || failed=1
    done
else
    pids=()
    for t in $targets; do
        run_target "$t" &
        pids+=($!)
    done
    for p in "${pids[@]}"; do
        wait "$p" || failed=1
    done
fi

printf '%-15s %12s %10s %8s  %s\n' target executions exec/s corpus result
total=0
for t in $targets; do
    name=${t#fuzz_}
    log="$work/$name.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    files=$(find "$work/$name" -type f | wc -l)
    result=ok
    grep -qE "ERROR: (libFuzzer|AddressSanitizer|UndefinedBehaviorSanitizer)|check failed|runtime error" "$log" &&
        result="FAILED, see $log"
    printf '%-15s %12s %10s %8s  %s\n' "$name" "${runs:-?}" "${rate:-?}" "$files" "$result"
    total=$((total + ${runs:-0}))
done
echo "total executions: $total in ${seconds}s per target"
exit $failed

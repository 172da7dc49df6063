#!/usr/bin/env bash
# Builds the bench preset and runs every benchmark in one go on the same generated inputs (1024 and 4096
# square; RGB, RGBA, colour-mapped): the formats beside their floors and stb (the repetitions of all of
# them interleaved at random), the whole-process runs (the program itself, the formats alone, a process
# floor, Pillow and ImageMagick where installed) with peak memory, the file list with its paint, a batch
# conversion through the real main window against a plain loop of the same calls, the preview of a large
# texture first and repeated, and the window's start with a crowded home folder against an empty one.
# The tables go into BENCHMARKS.md between its results markers, with the machine, this command and every
# target's ratio from the same run.
#   bash scripts/bench.sh [benchmark flags, e.g. --benchmark_filter=4096]
# QUARNEL_BENCH_BUILD_DIR chooses the build folder (default build/bench, the bench preset's).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${QUARNEL_BENCH_BUILD_DIR:-build/bench}
reps=${QUARNEL_BENCH_REPETITIONS:-7}

cmake --preset bench -B "$dir" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target quarnel_bench convert_once copy_once quarnel quarnel_bench_filelist \
    quarnel_bench_batch quarnel_bench_preview quarnel_bench_startup start_once start_phases

scratch="$dir/bench-scratch"
mkdir -p "$scratch"
out="$dir/bench-results"
mkdir -p "$out"
targets="$out/targets.md"
: >"$targets"

pillow=""
for py in python3 /usr/bin/python3; do
    if command -v "$py" >/dev/null && "$py" -c "import PIL" 2>/dev/null; then
        pillow=$(command -v "$py")
        break
    fi
done
# The distribution's ImageMagick, not whatever else answers to the name first.
magick=""
for c in /usr/bin/convert convert; do
    if command -v "$c" >/dev/null; then
        magick=$(command -v "$c")
        break
    fi
done

# Random interleaving: the repetitions of every benchmark run in a shuffled order, so that a floor and
# what is held to it share whatever the machine was doing.
common=(--benchmark_repetitions="$reps" --benchmark_min_time=0.2 --benchmark_report_aggregates_only=false
    --benchmark_enable_random_interleaving=true)
"$dir/bench/quarnel_bench" --scratch="$scratch" --report="$out/formats.md" --targets="$targets" "${common[@]}" "$@"
quarnel=""
quarnel="$dir/app/quarnel"
"$dir/bench/quarnel_bench" --processes-only=yes --scratch="$scratch" --report="$out/processes.md" \
--targets="$targets" ${quarnel:+--quarnel="$quarnel"} --convert-once="$dir/bench/convert_once" \
--copy-once="$dir/bench/copy_once" ${pillow:+--pillow="$pillow"} ${magick:+--imagemagick="$magick"}
QT_QPA_PLATFORM=offscreen "$dir/bench/quarnel_bench_filelist" --scratch="$scratch" --report="$out/filelist.md" \
    --targets="$targets" "${common[@]}"
QT_QPA_PLATFORM=offscreen "$dir/bench/quarnel_bench_batch" --scratch="$scratch" --report="$out/batch.md" \
    --targets="$targets" --repetitions="$reps"
QT_QPA_PLATFORM=offscreen "$dir/bench/quarnel_bench_preview" --scratch="$scratch" --report="$out/preview.md" \
    --targets="$targets" --repetitions="$reps"
QT_QPA_PLATFORM=offscreen "$dir/bench/quarnel_bench_startup" --start-once="$dir/bench/start_once" \
    --start-phases="$dir/bench/start_phases" --convert-input="$scratch/in_1024_RGBA.tex" \
    --scratch="$scratch" --report="$out/startup.md" --targets="$targets"

cpu_field() { lscpu | sed -n "s/^$1: *//p" | head -1; }
{
    echo "<!-- results:begin -->"
    echo "Run on $(date -u +%Y-%m-%d) with \`bash scripts/bench.sh $*\` ($reps repetitions, Release build)."
    echo "Machine: $(nproc) CPUs, $(cpu_field 'Model name') (family $(cpu_field 'CPU family'), model" \
        "$(cpu_field 'Model'), stepping $(cpu_field 'Stepping'); $(cpu_field 'Hypervisor vendor' || true) guest)," \
        "$(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo) memory, Linux $(uname -r)," \
        "transparent huge pages: $(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo unknown)."
    echo
    echo "### Targets in this run"
    echo
    echo "| target | ratio in this run | |"
    echo "|---|---|---|"
    cat "$targets"
    echo
    cat "$out/formats.md" "$out/processes.md" "$out/filelist.md" "$out/batch.md" "$out/preview.md" "$out/startup.md"
    echo "<!-- results:end -->"
} >"$out/section.md"

if [ -f BENCHMARKS.md ] && grep -q '<!-- results:begin -->' BENCHMARKS.md; then
    awk -v section="$out/section.md" '
        /<!-- results:begin -->/ { while ((getline line < section) > 0) print line; skip = 1; next }
        /<!-- results:end -->/ { skip = 0; next }
        !skip { print }' BENCHMARKS.md >"$out/BENCHMARKS.md"
    mv "$out/BENCHMARKS.md" BENCHMARKS.md
else
    cat "$out/section.md" >>BENCHMARKS.md
fi
echo "Results written into BENCHMARKS.md"

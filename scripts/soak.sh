#!/usr/bin/env bash
# Soak run: batch conversions through the real window (offscreen) of COUNT TEX and COUNT TGA files of every
# kind and size, a tenth of them broken, each output checked byte for byte; then the same with an
# AddressSanitizer/LeakSanitizer/UBSan build on ASAN_COUNT files each way. Prints one table.
#   bash scripts/soak.sh [COUNT=2000] [ASAN_COUNT=200]
# The drivers are built by the soak and soak-asan presets; QUARNEL_SOAK_BUILD_DIR (default build/soak) and
# QUARNEL_SOAK_ASAN_DIR (default build/soak-asan) choose other build folders, QUARNEL_SOAK_SEED the
# fixtures' seed.
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-2000}
asan_count=${2:-200}
dir=${QUARNEL_SOAK_BUILD_DIR:-build/soak}
asan=${QUARNEL_SOAK_ASAN_DIR:-build/soak-asan}
seed=${QUARNEL_SOAK_SEED:-20240}

cmake --preset soak -B "$dir" >/dev/null
cmake --build "$dir" --target soak_driver >/dev/null
cmake --preset soak-asan -B "$asan" >/dev/null
cmake --build "$asan" --target soak_driver >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-soak-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1

status=0
# run LABEL DRIVER COUNT: the sources are made by one process, converted and checked by another, so the
# second one's peak memory is the batch's own.
run() {
    local label=$1 driver=$2 n=$3 rc=0
    "$driver" make "$scratch/$label" "$n" "$seed"
    "$driver" run "$scratch/$label" "$n" "$seed" >"$scratch/$label.out" 2>"$scratch/$label.err" || rc=$?
    local findings
    findings=$(grep -cE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$scratch/$label.err" || true)
    if [ "$rc" -ne 0 ] || [ "$findings" -ne 0 ]; then
        status=1
        grep -E 'mismatch|unexpected|ERROR|runtime error' "$scratch/$label.err" | head -20 >&2 || true
    fi
    # The sanitizer build keeps freed blocks in quarantine, so only the plain run is held to the bound.
    local judge=1
    [ "$label" = asan ] && judge=0
    awk -v label="$label" -v findings="$findings" -v rc="$rc" -v judge="$judge" '
        $1 == "result" { dirs[++n] = $2; for (i = 3; i <= NF; ++i) { split($i, kv, "="); r[$2, kv[1]] = kv[2] } }
        $1 == "memory" { for (i = 2; i <= NF; ++i) { split($i, kv, "="); m[kv[1]] = kv[2] } }
        END {
            bound = m["base_kib"] + 3 * m["largest_image_kib"] + 16384
            for (k = 1; k <= n; ++k) {
                d = dirs[k]; s = r[d, "seconds"]
                printf "| %s %s | %d | %d | %d | %.2f | %.0f | %.1f MiB | %d | %d |\n", label, d, r[d, "files"],
                    r[d, "good"], r[d, "broken"], s, (s > 0 ? r[d, "files"] / s : 0), m["peak_kib"] / 1024,
                    r[d, "mismatches"], findings
            }
            printf "memory %s: base %.1f MiB, peak %.1f MiB, largest image %.1f MiB, bound (base + 3 x largest + 16 MiB) %.1f MiB: %s; temporary files left: %d; unexpected boxes: %d; exit %d\n",
                label, m["base_kib"] / 1024, m["peak_kib"] / 1024, m["largest_image_kib"] / 1024, bound / 1024,
                (!judge ? "not judged (quarantine)" : m["peak_kib"] <= bound ? "within" : "EXCEEDED"), m["leftovers"], m["unexpected_boxes"], rc
            if (judge && m["peak_kib"] > bound) exit 1
        }' "$scratch/$label.out" >"$scratch/$label.table" || status=1
}

run soak "$dir/tests/soak/soak_driver" "$count"
run asan "$asan/tests/soak/soak_driver" "$asan_count"

echo "| run | files | good | broken | seconds | files/s | peak RSS | mismatches | sanitizer findings |"
echo "|---|---|---|---|---|---|---|---|---|"
grep -h '^|' "$scratch/soak.table" "$scratch/asan.table"
echo
grep -h '^memory' "$scratch/soak.table" "$scratch/asan.table"
exit $status

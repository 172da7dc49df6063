#!/usr/bin/env bash
# Hostile files at the real limits of the machine: each one opened (the preview) and converted by the
# program's own main block, inside a memory control group of the given size, with no lowered limit in
# the program. Every run must end by itself (a message it shows is answered with OK), with status 0,
# without being killed, and without writing more than the budget allows. Prints one table.
#   bash scripts/limits.sh [MiB=2048]
# Needs the right to make a control group: root, or a user session with systemd-run --user --scope.
# QUARNEL_LIMITS_BUILD_DIR chooses the build folder (default build/limits).
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-2048}
dir=${QUARNEL_LIMITS_BUILD_DIR:-build/limits}

bash scripts/deps.sh
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --target QuarnelCliHarness >/dev/null
harness=$(realpath "$dir/tests/cli/QuarnelCliHarness")

work=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-limits-XXXXXX")
cleanup() {
    remove_memory_group
    rm -rf "$work"
}
trap cleanup EXIT

# The hostile files: headers that claim huge pictures over files of a few bytes.
files="$work/files"
mkdir -p "$files"
python3 - "$files" <<'EOF'
import struct, sys
out = sys.argv[1]
def tex(name, w, h, fmt, size=100):
    data = struct.pack('<HHHHHI', w, h, fmt, 15, 0x1A, 0x1F)
    data += bytes((i * 13 + 1) & 255 for i in range(size - len(data)))
    open(f'{out}/{name}', 'wb').write(data)
def tga(name, w, h, depth, descriptor, palette=False, size=100):
    data = struct.pack('<BBBHHBHHHHBB', 0, 1 if palette else 0, 1 if palette else 2, 0, 256 if palette else 0,
                       24 if palette else 0, 0, 0, w, h, depth, descriptor)
    data += bytes(size - len(data))
    open(f'{out}/{name}', 'wb').write(data)
tex('p_64000.tex', 64000, 64000, 1)
tex('p_65535.tex', 65535, 65535, 1)
tex('rgb_64897.tex', 64897, 64897, 17)
tex('rgba_56203.tex', 56203, 56203, 18)
tex('unknown_65535.tex', 65535, 65535, 5, 6)
tga('rgb_65535.tga', 65535, 65535, 24, 0)
tga('rgba_65535.tga', 65535, 65535, 32, 8)
tga('palette_65535.tga', 65535, 65535, 8, 0, palette=True, size=900)
# And a large texture that is whole, which must convert inside the group like anywhere else.
with open(f'{out}/whole_4096.tex', 'wb') as f:
    f.write(struct.pack('<HHHHHI', 4096, 4096, 18, 1, 0, 0))
    row = bytes((x * 7 + c * 50) & 255 for x in range(4096) for c in range(4))
    for y in range(4096):
        f.write(row)
EOF
# JPEG headers: a real picture whose frame header is made to claim a huge size, cut a little after the
# start of its scan, so that the decoder starts on it.
for kind in baseline progressive; do
    interlace=None
    [ $kind = progressive ] && interlace=JPEG
    convert -size 16x16 gradient:red-blue -interlace $interlace "$work/small_$kind.jpg"
    for side in 40000 64000; do
        python3 - "$work/small_$kind.jpg" "$files/${kind}_$side.jpg" "$side" <<'EOF'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
side = int(sys.argv[3])
for i in range(len(data) - 9):
    if data[i] == 0xFF and data[i + 1] in (0xC0, 0xC2):
        struct.pack_into('>HH', data, i + 5, side, side)
        break
scan = data.index(b'\xff\xda')
scan += 2 + struct.unpack_from('>H', data, scan + 2)[0]
open(sys.argv[2], 'wb').write(data[:scan + 16])
EOF
    done
done

source scripts/memory-group.sh
make_memory_group "$mib" || exit 2
peak_of_group() {
    if [ -z "$group" ]; then echo "?"; return; fi
    local bytes
    bytes=$(cat "$group/memory.max_usage_in_bytes" 2>/dev/null || cat "$group/memory.peak" 2>/dev/null || echo 0)
    echo $((bytes >> 20))
}
reset_peak() {
    [ -n "$group" ] || return 0
    echo 0 >"$group/memory.max_usage_in_bytes" 2>/dev/null || echo 0 >"$group/memory.peak" 2>/dev/null || true
}

echo "Memory control group of $mib MiB: ${group:-systemd scope}"
echo
echo "| file | bytes | mode | status | seconds | peak MiB | written bytes | messages |"
echo "|---|---|---|---|---|---|---|---|"
failed=0
export QT_QPA_PLATFORM=offscreen
for path in "$files"/*; do
    name=$(basename "$path")
    for mode in open convert; do
        run="$work/run-$name-$mode"
        rm -rf "$run"
        mkdir -p "$run"
        cp "$path" "$run/"
        reset_peak
        start=$(date +%s.%N)
        set +e
        if [ $mode = open ]; then
            (cd "$run" && QUARNEL_HARNESS_REPORT=1 QUARNEL_HARNESS_ANSWERS=$'click OK\nclick OK\nclick OK' \
                timeout -s KILL 120 "${launcher[@]}" "$harness" "$name" >"$run.out" 2>"$run.err")
        else
            (cd "$run" && QUARNEL_HARNESS_REPORT=1 QUARNEL_HARNESS_ANSWERS=$'click OK\ncancel\nclick OK' \
                timeout -s KILL 120 "${launcher[@]}" "$harness" convert "$name" >"$run.out" 2>"$run.err")
        fi
        status=$?
        set -e
        seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
        written=$(find "$run" -type f ! -name "$name" -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
        messages=$(sed -n 's/^modal: //p' "$run.out" | tr '\n' ';' | sed 's/;$//; s/|/\\|/g')
        verdict=$status
        [ $status -eq 137 ] && verdict="KILLED"
        [ $mode = open ] && ! grep -q '^report: window shown' "$run.out" && verdict="$verdict, no window"
        printf '| %s | %s | %s | %s | %.2f | %s | %s | %s |\n' "$name" "$(stat -c %s "$path")" "$mode" "$verdict" \
            "$seconds" "$(peak_of_group)" "$written" "$messages"
        if [ "$verdict" != 0 ] || [ "$written" -gt $((mib << 20)) ]; then
            failed=1
        fi
    done
done
exit $failed

#!/usr/bin/env bash
# Takes a screenshot of the main window on a virtual display, opened at a texture in a folder of sample
# files made here, and one of the conversion dialog as the command line opens it for a palette TGA, and
# writes them as PNGs: output.png and output-dialog.png.
#
#   scripts/screenshot.sh [output.png] [path/to/quarnel]
#
# The program sees the fonts that fontconfig gives it:
#   FONTCONFIG_FILE=$PWD/tests/app/fonts/without-arial-widths.conf scripts/screenshot.sh
# shows the windows as on a desktop without a font of Arial's widths.
# Without a binary it builds the release preset first. Needs xvfb-run and ImageMagick's import
# (scripts/deps.sh installs both) and python3 for the sample files.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-quarnel-screenshot.png}
binary=${2:-}
if [ -z "$binary" ]; then
    bash scripts/deps.sh
    cmake --preset release >/dev/null
    cmake --build --preset release >/dev/null
    binary=./build/release/app/quarnel
fi
binary=$(realpath "$binary")
out=$(realpath -m "$out")
dialog_out="${out%.png}-dialog.png"

samples=$(mktemp -d)
trap 'rm -rf "$samples"' EXIT
mkdir "$samples/textures"

# A 128 x 64 RGBA texture with all its maps (flags 3 ask for three, so the count shows in red), a
# palette texture, a true-colour and a colour-mapped TGA, and a file the filter hides.
python3 - "$samples" <<'EOF'
import struct, sys
folder = sys.argv[1]

def tex(name, width, height, fmt, flags, unknown, bits, maps, pixel):
    out = bytearray(struct.pack('<HHHHHI', width, height, fmt, flags, unknown, bits))
    if fmt in (1, 14):
        for e in range(256):
            out += bytes((e, 255 - e, (e * 3) & 255, e))
    for m in range(maps):
        w, h = width >> m, height >> m
        for y in range(h):
            for x in range(w):
                out += pixel(x * width // max(w, 1), y * height // max(h, 1))
    open(f'{folder}/{name}', 'wb').write(out)

def rgba(x, y):
    return bytes(((x * 2) & 255, (y * 4) & 255, 160, 255 if (x // 16 + y // 16) % 2 else 90))

tex('brick.tex', 128, 64, 18, 3, 0x1A, 0x1F, 7, rgba)
tex('palette.tex', 64, 64, 14, 2, 0, 0, 2, lambda x, y: bytes(((x + y) * 2 & 255,)))
header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, 32, 16, 24, 0)
open(f'{folder}/photo.tga', 'wb').write(header + bytes(32 * 16 * 3))
mapped = struct.pack('<BBBHHBHHHHBB', 0, 1, 1, 0, 256, 24, 0, 0, 32, 16, 8, 0)
colours = b''.join(bytes((e, 255 - e, e // 2)) for e in range(256))
open(f'{folder}/mapped.tga', 'wb').write(mapped + colours + bytes(range(256)) * 2)
open(f'{folder}/readme', 'w').write('not a texture\n')
EOF

# The window opens at 181, 103 with an outer size of 720 x 565: the screen takes it whole. The dialog
# opens in the middle of the screen.
shoot() {
    xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
        out=$1
        shift
        "$@" &
        app=$!
        sleep 4
        import -window root "$out"
        kill "$app"
        wait "$app" 2>/dev/null || true
    ' screenshot "$@"
}
shoot "$out" "$binary" "$samples/brick.tex"
echo "Wrote $out"
shoot "$dialog_out" "$binary" convert "$samples/mapped.tga"
echo "Wrote $dialog_out"

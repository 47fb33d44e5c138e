#!/usr/bin/env bash
# Takes a real screenshot of the program's window on a virtual X display (Xvfb) and writes
# it, cropped to the window, to docs/screenshot.png or the file given.
#
#   scripts/screenshot.sh [output.png]
#
# Build the program first (scripts/run.sh, or cmake --build build --target Arvenstrom);
# ARVENSTROM=<path> uses another executable.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
output=$(realpath -m "${1:-$root/docs/screenshot.png}")
source "$root/scripts/program-on-xvfb.sh" "$output"
"$program" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$HOME"' EXIT

window=
for _ in $(seq 1 200); do
    window=$(xdotool search --onlyvisible --name '^Arvenstrom$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.05
done
if [ -z "$window" ]; then
    echo "The program showed no window within 10 s." >&2
    exit 1
fi
sleep 1 # the first paint

geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                                         /^  Width/ { w = $2 } /^  Height/ { h = $2 } END { print w "x" h "+" x "+" y }')
import -window root -crop "$geometry" +repage -strip "$output"
echo "$output ($geometry)"

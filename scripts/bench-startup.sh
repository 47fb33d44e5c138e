#!/usr/bin/env bash
# Measures how long the program takes from launch until its window is shown (mapped and
# viewable on the X server) on a virtual X display (Xvfb), over several launches.
# Target: 0.5 s. A benchmark that prints figures, not a test.
#
#   scripts/bench-startup.sh [launches]      (default 5)
#
# Build the program first; ARVENSTROM=<path> uses another executable.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
launches=${1:-5}
source "$root/scripts/program-on-xvfb.sh" "$launches"
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$HOME"' EXIT

now() { date +%s%N; }

times_ms=()
for run in $(seq 1 "$launches"); do
    start=$(now)
    "$program" >/dev/null 2>&1 &
    pid=$!

    shown=
    while [ -z "$shown" ]; do
        shown=$(xdotool search --onlyvisible --pid "$pid" --name '^Arvenstrom$' 2>/dev/null | head -n 1) || true
        if [ $(( ($(now) - start) / 1000000 )) -gt 20000 ]; then
            echo "launch $run: no window within 20 s" >&2
            exit 1
        fi
    done
    elapsed_ms=$(( ($(now) - start) / 1000000 ))
    times_ms+=("$elapsed_ms")
    printf 'launch %d: %d ms\n' "$run" "$elapsed_ms"

    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
done

sorted=($(printf '%s\n' "${times_ms[@]}" | sort -n))
median=${sorted[$(( ${#sorted[@]} / 2 ))]}
printf 'startup to window shown: median %d ms, min %d ms, max %d ms over %d launches (target 500 ms)\n' \
    "$median" "${sorted[0]}" "${sorted[-1]}" "${#sorted[@]}"

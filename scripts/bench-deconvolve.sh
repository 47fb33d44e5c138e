#!/usr/bin/env bash
# Benchmark of the largest deconvolution, whole processes, wall time and peak memory (maximum
# resident set). A benchmark that prints figures, not a test.
#
# Against DRC's lsconv: the 60 s sweep at 192 kHz with 10 s of silence before and 30 s after
# (19.2 M samples), itself as the recording, deconvolved by arvenstrom-cli (default method,
# harmonic analysis, float IR written) and by lsconv (single precision, raw files of the same
# sweep and inverse filter). The two run in turn, RUNS times each; the best of each counts, as
# others' work on the machine only ever slows a run. Targets: at most 0.5 x lsconv's time and
# 1.5 x its peak memory.
#
# With --scipy, also against scipy.signal.fftconvolve of a recording of the sweep delayed by
# 480 samples at half level (double precision, the call alone timed): at most 0.5 x its time
# and 0.75 x its peak memory.
#
#   scripts/bench-deconvolve.sh [--scipy]   (build first; ARVENSTROM_CLI=<path> uses another
#                                            tool, RUNS=<n> sets the runs per program)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cli=${ARVENSTROM_CLI:-$root/build/cli/arvenstrom-cli}
runs=${RUNS:-3}
python=/usr/bin/python3 # Debian's, which has NumPy and SciPy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

with_scipy=false
[ "${1:-}" = "--scipy" ] && with_scipy=true

[ -x "$cli" ] || { echo "no command-line tool at $cli; build first" >&2; exit 1; }
command -v lsconv >/dev/null || { echo "lsconv is missing (scripts/setup.sh installs drc)" >&2; exit 1; }
"$python" -c 'import numpy' 2>/dev/null || { echo "NumPy is missing (scripts/setup.sh installs python3-scipy)" >&2; exit 1; }

rate=192000
"$cli" generate --quiet --rate $rate --time 60 --pre 10 --post 30 --format float32 --name big \
    --output "$work" --save-settings "$work/big.json"

# lsconv reads raw 32-bit floats in the machine's byte order.
"$python" - "$work" <<'PY'
import sys, numpy, scipy.io.wavfile
work = sys.argv[1]
for name in ("sweep", "inverse"):
    rate, samples = scipy.io.wavfile.read(f"{work}/big_{name}.wav")
    samples.astype(numpy.float32).tofile(f"{work}/big_{name}.pcm")
PY

measure() # <command...>: leaves "<seconds> <peak kB>" in $work/last
{
    /usr/bin/time -f "%e %M" -o "$work/last" "$@" >/dev/null
}

best() # <file of "seconds kB" lines>: prints the least seconds and the least peak
{
    sort -n "$1" | head -1 | cut -d' ' -f1
    sort -n -k2 "$1" | head -1 | cut -d' ' -f2
}

row() # <label> <seconds> <kB>
{
    printf '%-48s %6.2f s  %7.0f MiB\n' "$1:" "$2" "$(echo "$3 / 1024" | bc -l)"
}

samples=$(( $(stat -c %s "$work/big_sweep.pcm") / 4 ))
echo "record: the sweep file itself, $samples samples at $rate Hz (60 s sweep, 10 s + 30 s silence); best of $runs runs each, in turn"
: >"$work/ours" ; : >"$work/theirs"

for run in $(seq "$runs"); do
    measure lsconv "$work/big_sweep.pcm" "$work/big_inverse.pcm" "$work/lsconv_ir.pcm"
    cat "$work/last" >>"$work/theirs"
    read -r theirs_s theirs_kb <"$work/last"
    measure "$cli" deconvolve "$work/big_sweep.wav" --settings "$work/big.json" -o "$work/ir.wav" -q
    cat "$work/last" >>"$work/ours"
    read -r ours_s ours_kb <"$work/last"
    printf '  run %d: lsconv %.2f s %.0f MiB, arvenstrom-cli %.2f s %.0f MiB\n' "$run" \
        "$theirs_s" "$(echo "$theirs_kb / 1024" | bc -l)" "$ours_s" "$(echo "$ours_kb / 1024" | bc -l)"
done

read -r -d '' ours_s ours_kb < <(best "$work/ours"; printf '\0') || true
read -r -d '' theirs_s theirs_kb < <(best "$work/theirs"; printf '\0') || true
row "lsconv (single precision)" "$theirs_s" "$theirs_kb"
row "arvenstrom-cli deconvolve -o ir.wav -q" "$ours_s" "$ours_kb"
printf '  time ratio: %.2f (target <= 0.5); memory ratio: %.2f (target <= 1.5)\n' \
    "$(echo "$ours_s / $theirs_s" | bc -l)" "$(echo "$ours_kb / $theirs_kb" | bc -l)"

$with_scipy || exit 0

# The recording: the sweep through a system that delays by 480 samples and halves the level,
# as 32-bit float, as long as the sweep file.
"$python" - "$work" <<'PY'
import sys, numpy, scipy.io.wavfile
work = sys.argv[1]
rate, sweep = scipy.io.wavfile.read(work + "/big_sweep.wav")
recording = numpy.zeros(len(sweep), dtype=numpy.float32)
recording[480:] = 0.5 * sweep[:-480]
scipy.io.wavfile.write(work + "/recording.wav", rate, recording)
PY

# SciPy: the convolution of the recording with the inverse filter in double precision, timed
# around the call alone; the peak memory is that of the whole process.
cat >"$work/scipy_convolve.py" <<'PY'
import sys, time, numpy, scipy.io.wavfile, scipy.signal
work = sys.argv[1]
recording = scipy.io.wavfile.read(work + "/recording.wav")[1].astype(numpy.float64)
inverse = scipy.io.wavfile.read(work + "/big_inverse.wav")[1].astype(numpy.float64)
start = time.perf_counter()
result = scipy.signal.fftconvolve(recording, inverse)
print(time.perf_counter() - start, file=open(work + "/scipy_seconds", "w"))
PY

echo
echo "recording: the sweep delayed by 480 samples at half level"
measure "$python" "$work/scipy_convolve.py" "$work"
read -r _ scipy_kb <"$work/last"
scipy_seconds=$(cat "$work/scipy_seconds")
row "scipy.signal.fftconvolve (the call alone)" "$scipy_seconds" "$scipy_kb"

for method in division inverse-filter; do
    measure "$cli" deconvolve "$work/recording.wav" --settings "$work/big.json" --method $method \
        --quiet -o "$work/ir_$method.wav"
    read -r seconds kilobytes <"$work/last"
    row "arvenstrom-cli deconvolve --method $method" "$seconds" "$kilobytes"
    printf '  time ratio to the SciPy call: %.2f (target <= 0.5); memory ratio: %.2f (target <= 0.75)\n' \
        "$(echo "$seconds / $scipy_seconds" | bc -l)" "$(echo "$kilobytes / $scipy_kb" | bc -l)"
done

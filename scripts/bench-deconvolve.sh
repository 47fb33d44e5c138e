#!/usr/bin/env bash
# Benchmark of the largest deconvolution: a recording of 19.2 M samples at 192 kHz against
# the 11.52 M-sample sweep (60 s), with arvenstrom-cli deconvolve (both methods), measured in
# the same run against scipy.signal.fftconvolve of the same arrays. Prints wall time and
# peak memory (maximum resident set) of each. Targets: at most 0.5 x SciPy's time and
# 0.75 x its peak memory. A benchmark that prints figures, not a test.
#
#   scripts/bench-deconvolve.sh          (build first; ARVENSTROM_CLI=<path> uses another tool)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cli=${ARVENSTROM_CLI:-$root/build/cli/arvenstrom-cli}
python=/usr/bin/python3 # Debian's, which has SciPy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -x "$cli" ] || { echo "no command-line tool at $cli; build first" >&2; exit 1; }
"$python" -c 'import scipy.signal' 2>/dev/null || { echo "SciPy is missing (scripts/setup.sh installs python3-scipy)" >&2; exit 1; }

rate=192000
recording_samples=19200000
"$cli" generate --quiet --rate $rate --time 60 --post 30 --format float32 --name big \
    --output "$work" --save-settings "$work/big.json"

# The recording: the sweep through a system that delays by 480 samples and halves the level,
# padded to 100 s, as 32-bit float.
"$python" - "$work" $recording_samples <<'PY'
import sys, numpy, scipy.io.wavfile
work, n = sys.argv[1], int(sys.argv[2])
rate, sweep = scipy.io.wavfile.read(work + "/big_sweep.wav")
recording = numpy.zeros(n, dtype=numpy.float32)
recording[480:480 + len(sweep)] = 0.5 * sweep[:n - 480]
scipy.io.wavfile.write(work + "/recording.wav", rate, recording)
PY

measure() # <label> <command...>: prints "<label>: <seconds> s, <peak MB> MB"
{
    local label=$1
    shift
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null
    read -r seconds kilobytes <"$work/time"
    printf '%-44s %6.2f s  %7.0f MB\n' "$label:" "$seconds" "$(echo "$kilobytes / 1024" | bc -l)"
    echo "$seconds $kilobytes" >"$work/last"
}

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

echo "recording: $recording_samples samples at $rate Hz; sweep: 60 s (11520000 active samples)"
measure "scipy.signal.fftconvolve (whole process)" "$python" "$work/scipy_convolve.py" "$work"
read -r _ scipy_kb <"$work/last"
scipy_seconds=$(cat "$work/scipy_seconds")
printf '%-44s %6.2f s\n' "scipy.signal.fftconvolve (the call alone)" "$scipy_seconds"

for method in division inverse-filter; do
    measure "arvenstrom-cli deconvolve --method $method" \
        "$cli" deconvolve "$work/recording.wav" --settings "$work/big.json" --method $method \
        --quiet -o "$work/ir_$method.wav"
    read -r seconds kilobytes <"$work/last"
    printf '  time ratio to the SciPy call: %.2f (target <= 0.5); memory ratio: %.2f (target <= 0.75)\n' \
        "$(echo "$seconds / $scipy_seconds" | bc -l)" "$(echo "$kilobytes / $scipy_kb" | bc -l)"
done

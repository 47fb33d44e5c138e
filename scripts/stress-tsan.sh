#!/usr/bin/env bash
# Runs the concurrency tests under ThreadSanitizer many times in a row and prints how many
# runs passed: a race that shows once in ten runs shows here. Not part of the test command.
#
#   scripts/stress-tsan.sh [runs]      (default 30)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs=${1:-30}
build="$root/build-tsan"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARVENSTROM_SANITIZE=thread >/dev/null
cmake --build "$build" -j"$(nproc)" --target concurrency_tests >/dev/null

export TSAN_OPTIONS="suppressions=$root/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
logs="$(mktemp -d)"
passed=0
for run in $(seq 1 "$runs"); do
    if ctest --test-dir "$build" -L concurrency --output-on-failure >"$logs/run-$run.log" 2>&1; then
        passed=$((passed + 1))
        rm "$logs/run-$run.log"
        echo "run $run/$runs: passed"
    else
        echo "run $run/$runs: FAILED (log: $logs/run-$run.log)"
    fi
done

echo "ThreadSanitizer stress: $passed of $runs runs passed"
[ "$passed" -eq "$runs" ] && rmdir "$logs"
[ "$passed" -eq "$runs" ]

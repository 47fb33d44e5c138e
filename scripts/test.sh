#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the plain build, the
# whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# concurrency tests under ThreadSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

"$root/scripts/setup.sh"

build() { # <folder> <target> <cmake options>...
    local dir="$1" target="$2"
    shift 2
    cmake -S "$root" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j"$jobs" --target "$target"
}

echo "== Release build =="
build "$root/build" all -DCMAKE_BUILD_TYPE=Release
ctest --test-dir "$root/build" --output-on-failure

echo "== AddressSanitizer + UndefinedBehaviorSanitizer =="
build "$root/build-asan" all -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARVENSTROM_SANITIZE=address
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$root/build-asan" --output-on-failure

echo "== ThreadSanitizer (concurrency tests) =="
build "$root/build-tsan" concurrency_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARVENSTROM_SANITIZE=thread
TSAN_OPTIONS="suppressions=$root/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1" \
    ctest --test-dir "$root/build-tsan" --output-on-failure -L concurrency

#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the plain build, the
# whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# concurrency tests under ThreadSanitizer. Prints the time of each stage and the total.
#
# The builds go through ccache (installed by the set-up), so a second clone on the same
# machine compiles only what changed. Tests run several at a time: most of their time is
# real-time audio and waiting for windows, not computing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
test_jobs=$((jobs * 2))

stage_lines=()
current_stage=""
stage_start=$SECONDS

begin_stage() { # <name>
    current_stage="$1"
    stage_start=$SECONDS
    echo "== $1 =="
}

end_stage() {
    stage_lines+=("$(printf '%-44s %5d s' "$current_stage" $((SECONDS - stage_start)))")
    echo "== $current_stage: $((SECONDS - stage_start)) s"
    current_stage=""
}

print_stage_times() {
    local status=$?
    [ -z "$current_stage" ] || stage_lines+=("$(printf '%-44s %5d s  FAILED' "$current_stage" $((SECONDS - stage_start)))")
    echo "== Stage times =="
    printf '%s\n' "${stage_lines[@]}"
    printf '%-44s %5d s\n' "Total" "$SECONDS"
    exit "$status"
}
trap print_stage_times EXIT

build() { # <folder> <target> <cmake options>...
    local dir="$1" target="$2"
    shift 2
    local generator=()
    # Ninja for a new tree; a tree configured before keeps its generator.
    [ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
    cmake -S "$root" -B "$dir" "${generator[@]}" "$@" >/dev/null
    cmake --build "$dir" -j"$jobs" --target "$target"
}

run_tests() { # <folder> [ctest options]...
    local dir="$1"
    shift
    ctest --test-dir "$dir" --output-on-failure -j"$test_jobs" "$@"
}

# This run's own compiler-cache figures, apart from the cache's totals.
export CCACHE_STATSLOG="$root/build/ccache-stats.log"
mkdir -p "$root/build"
rm -f "$CCACHE_STATSLOG"

begin_stage "Set-up"
"$root/scripts/setup.sh"
end_stage

begin_stage "Release build"
build "$root/build" all -DCMAKE_BUILD_TYPE=Release
end_stage

begin_stage "Release tests"
run_tests "$root/build"
end_stage

begin_stage "AddressSanitizer + UBSan build"
build "$root/build-asan" all -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARVENSTROM_SANITIZE=address
end_stage

begin_stage "AddressSanitizer + UBSan tests"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    run_tests "$root/build-asan"
end_stage

begin_stage "ThreadSanitizer build (concurrency tests)"
build "$root/build-tsan" concurrency_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARVENSTROM_SANITIZE=thread
end_stage

begin_stage "ThreadSanitizer tests"
TSAN_OPTIONS="suppressions=$root/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1" \
    run_tests "$root/build-tsan" -L concurrency
end_stage

if [ -f "$CCACHE_STATSLOG" ]; then
    echo "== Compiler cache, this run =="
    ccache --show-log-stats
fi

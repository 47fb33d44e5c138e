#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the plain build, the
# whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# concurrency tests under ThreadSanitizer. Prints the time of each stage and the total.
#
# The builds go through ccache (installed by the set-up), so a second clone on the same
# machine compiles only what changed. Tests run several at a time: most of their time is
# real-time audio and waiting for windows, not computing. For the same reason the next
# sanitizer tree builds at low priority while a test stage runs, on the cores it leaves idle.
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
    [ -z "$background_pid" ] || kill -- "-$background_pid" 2>/dev/null || true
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

background_name=""
background_pid=""
background_log=""

# Builds in the background at the lowest priority, with its output kept for the join.
begin_background_build() { # <name> <folder> <target> <cmake options>...
    background_name="$1"
    background_log="$root/build/$(basename "$2").log"
    shift
    set -m # its own process group, so that a failed run can stop the whole build
    (
        renice -n 19 -p "$BASHPID" >/dev/null
        start=$SECONDS
        status=0
        build "$@" >"$background_log" 2>&1 || status=$?
        echo $((SECONDS - start)) >"$background_log.seconds"
        exit $status
    ) &
    background_pid=$!
    set +m
    echo "== $background_name: started in the background =="
}

# Waits for the background build, shows its output and counts its time as a stage of its own.
join_background_build() {
    local status=0
    wait "$background_pid" || status=$?
    background_pid=""
    echo "== $background_name =="
    cat "$background_log"
    local seconds
    seconds="$(cat "$background_log.seconds" 2>/dev/null || echo 0)"
    if [ "$status" -ne 0 ]; then
        stage_lines+=("$(printf '%-44s %5d s  FAILED' "$background_name" "$seconds")")
        exit "$status"
    fi
    stage_lines+=("$(printf '%-44s %5d s  (alongside the tests before it)' "$background_name" "$seconds")")
    echo "== $background_name: $seconds s"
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

begin_background_build "AddressSanitizer + UBSan build" \
    "$root/build-asan" all -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARVENSTROM_SANITIZE=address
begin_stage "Release tests"
run_tests "$root/build"
end_stage
join_background_build

begin_background_build "ThreadSanitizer build (concurrency tests)" \
    "$root/build-tsan" concurrency_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARVENSTROM_SANITIZE=thread
begin_stage "AddressSanitizer + UBSan tests"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    run_tests "$root/build-asan"
end_stage

join_background_build

begin_stage "ThreadSanitizer tests"
TSAN_OPTIONS="suppressions=$root/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1" \
    run_tests "$root/build-tsan" -L concurrency
end_stage

if [ -f "$CCACHE_STATSLOG" ]; then
    echo "== Compiler cache, this run =="
    ccache --show-log-stats
fi

# Shared by the JACK tests (source it after checks.sh): a private JACK server with the dummy
# driver, which keeps time like a sound card without needing one. ALSA is shown an empty
# configuration, so it lists no device and JUCE's device managers move on to JACK.

# JACK keeps a server's state in /dev/shm, some of it under names without the server's name (a
# client's socket is named after the client alone), so test servers running at the same time
# would take each other's clients. Where the system allows it (root, as in CI), the calling test
# runs again in a mount namespace of its own, with a private /dev/shm; elsewhere the JACK tests
# take turns (tests/CMakeLists.txt).
if [ -z "${ARVENSTROM_PRIVATE_SHM:-}" ] && [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
    export ARVENSTROM_PRIVATE_SHM=1
    exec unshare --mount --propagation private -- \
        bash -c 'mount -t tmpfs -o mode=1777 arvenstrom-shm /dev/shm && exec "$0" "$@"' "$0" "$@"
fi

jack_server_pid=
jack_server_work=

stop_jack_server()
{
    if [ -n "$jack_server_pid" ]; then
        kill -TERM "$jack_server_pid" 2>/dev/null
        wait "$jack_server_pid" 2>/dev/null
    fi
    rm -rf "$jack_server_work"
}

# Starts the server and stops it when the shell exits; exits with ctest's skip code when no
# server can start here.
start_jack_server()
{
    require_tools jackd jack_lsp "scripts/setup.sh installs jackd2"

    jack_server_work=$(mktemp -d)
    trap stop_jack_server EXIT

    export ARVENSTROM_JACK_SAMPLE_RATE=48000
    # The server keeps time by the clock, and a virtual machine's host stops the whole machine
    # now and then, for up to 100 ms here (a few times in ten minutes): a cycle shorter than
    # that is then missed, an xrun that invalidates a measurement. Cycles of 170 ms, the
    # longest JACK allows, ride such a stop out, and a program slowed down by a sanitizer too.
    export ARVENSTROM_JACK_BUFFER_SIZE=8192
    # A server of its own, apart from any other JACK server or test run on the machine.
    export JACK_DEFAULT_SERVER="arvenstrom-test-$$-$RANDOM"
    : >"$jack_server_work/empty-alsa.conf"
    export ALSA_CONFIG_PATH="$jack_server_work/empty-alsa.conf"

    # Real-time scheduling where the machine allows it (root may, in CI), as on a studio
    # machine: the audio threads then come before the tests' other work.
    local scheduling=--no-realtime
    chrt -f 1 true 2>/dev/null && scheduling="--realtime --realtime-priority 70"

    # shellcheck disable=SC2086
    jackd $scheduling -n "$JACK_DEFAULT_SERVER" -d dummy \
          -r "$ARVENSTROM_JACK_SAMPLE_RATE" -p "$ARVENSTROM_JACK_BUFFER_SIZE" >"$jack_server_work/jackd.log" 2>&1 &
    jack_server_pid=$!

    if ! wait_until 10 jack_server_is_up; then
        echo "SKIPPED: jackd could not start a server here:"
        cat "$jack_server_work/jackd.log"
        exit 77
    fi
}

jack_server_is_up() { kill -0 "$jack_server_pid" 2>/dev/null && jack_lsp >/dev/null 2>&1; }

# Runs the test program and shows the server's log when it fails: the server reports the
# cycles it missed (xruns), which cut samples out of a recording.
run_on_jack_server() # <program> [arguments]
{
    "$@"
    local status=$?
    if [ "$status" -ne 0 ]; then
        echo "The JACK server's log:"
        cat "$jack_server_work/jackd.log"
    fi
    return "$status"
}

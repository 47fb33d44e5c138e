#!/usr/bin/env bash
# Runs the JACK playback tests on a private JACK server: the dummy driver keeps time like a
# sound card without needing one. ALSA is shown an empty configuration, so it lists no device
# and the program's device manager moves on to JACK, its next device type.
#
#   jack_playback_test.sh <jack_playback_tests executable> [test program arguments]
set -uo pipefail
source "$(dirname "$0")/../shell/checks.sh"

test_program=$1
shift

require_tools jackd jack_lsp jack_capture "scripts/setup.sh installs jackd2 and jack-capture"

work=$(mktemp -d)
jackd_pid=
cleanup()
{
    if [ -n "$jackd_pid" ]; then
        kill -TERM "$jackd_pid" 2>/dev/null
        wait "$jackd_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

export ARVENSTROM_JACK_SAMPLE_RATE=48000
# Cycles of 43 ms leave room for a program slowed down by ThreadSanitizer on a busy machine;
# with 512 samples (11 ms) the server missed cycles there, cutting samples out of recordings.
export ARVENSTROM_JACK_BUFFER_SIZE=2048
# A server of its own, apart from any other JACK server or test run on the machine.
export JACK_DEFAULT_SERVER="arvenstrom-test-$$-$RANDOM"
: >"$work/empty-alsa.conf"
export ALSA_CONFIG_PATH="$work/empty-alsa.conf"

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy \
      -r "$ARVENSTROM_JACK_SAMPLE_RATE" -p "$ARVENSTROM_JACK_BUFFER_SIZE" >"$work/jackd.log" 2>&1 &
jackd_pid=$!

server_is_up() { kill -0 "$jackd_pid" 2>/dev/null && jack_lsp >/dev/null 2>&1; }

if ! wait_until 10 server_is_up; then
    echo "SKIPPED: jackd could not start a server here:"
    cat "$work/jackd.log"
    exit 77
fi

"$test_program" "$@"
status=$?
# The server reports the cycles it missed (xruns), which cut samples out of a recording.
if [ "$status" -ne 0 ]; then
    echo "The JACK server's log:"
    cat "$work/jackd.log"
fi
exit "$status"

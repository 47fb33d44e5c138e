#!/usr/bin/env bash
# Runs the JACK playback tests on a private JACK server (tests/shell/jack_server.sh).
#
#   jack_playback_test.sh <jack_playback_tests executable> [test program arguments]
set -uo pipefail
source "$(dirname "$0")/../shell/checks.sh"
source "$(dirname "$0")/../shell/jack_server.sh"

require_tools jack_capture "scripts/setup.sh installs jack-capture"
start_jack_server
run_on_jack_server "$@"

#!/usr/bin/env bash
# Runs the measurement window's JACK tests on a private JACK server (tests/shell/jack_server.sh),
# on the display that the test run provides. The server's process ID goes to the tests, which
# stop the server in the middle of a take.
#
#   measure_window_jack_test.sh <measure_window_jack_tests executable> [test program arguments]
set -uo pipefail
source "$(dirname "$0")/../shell/checks.sh"
source "$(dirname "$0")/../shell/jack_server.sh"

start_jack_server
export ARVENSTROM_JACK_SERVER_PID=$jack_server_pid
run_on_jack_server "$@"

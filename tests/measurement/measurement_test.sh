#!/usr/bin/env bash
# Runs the measurement tests on a private JACK server (tests/shell/jack_server.sh).
#
#   measurement_test.sh <measurement_tests executable> [test program arguments]
set -uo pipefail
source "$(dirname "$0")/../shell/checks.sh"
source "$(dirname "$0")/../shell/jack_server.sh"

start_jack_server
run_on_jack_server "$@"

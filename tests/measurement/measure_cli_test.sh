#!/usr/bin/env bash
# arvenstrom-cli devices and measure on a private JACK server (tests/shell/jack_server.sh),
# measuring the tests' virtual room, run as a program of its own.
#
#   measure_cli_test.sh <arvenstrom-cli executable> <virtual_room executable>
set -uo pipefail
source "$(dirname "$0")/../shell/checks.sh"
source "$(dirname "$0")/../shell/jack_server.sh"

cli=$1
room=$2

start_jack_server
"$room" &
room_pid=$!
stop_room_and_server()
{
    kill -TERM "$room_pid" 2>/dev/null
    wait "$room_pid" 2>/dev/null
    stop_jack_server
}
trap stop_room_and_server EXIT

room_is_up() { jack_lsp | grep -qx 'virtual_room:in_1'; }

if ! wait_until 10 room_is_up; then
    echo "FAILED: the virtual room did not join the server"
    exit 1
fi

yes_if() { if "$@"; then echo yes; else echo no; fi; }
json_number() { grep -o "\"$1\": *[-0-9.e+]*" | head -1 | sed 's/.*: *//'; }

devices=$("$cli" devices)
check "devices lists the room as an output" yes "$(yes_if grep -q "output 'virtual_room': 48000 Hz" <<<"$devices")"
check "devices lists the room as an input" yes "$(yes_if grep -q "input 'virtual_room': 48000 Hz" <<<"$devices")"

# The sweep of TestRoom.cpp's shortSweep().
sweep=(--start 40 --end 20000 --time 1.5 --pre 0.1 --post 0.5 --level -12 --rate 48000)
device=(--device-type JACK --output-device virtual_room --input-device virtual_room)
cd "$jack_server_work" || exit 1

json=$("$cli" measure rec.wav "${sweep[@]}" "${device[@]}" --loopback-channel 2 --takes 2 -o ir.wav --room --report report.json --json)
check "measure succeeds" 0 $?
check "time zero comes from the loopback" yes "$(yes_if grep -q '"timeReference": *"loopback"' <<<"$json")"
latency=$(json_number latencySamples <<<"$json")
check "the room's delay of 480 samples, to within one ($latency)" yes \
      "$(awk -v l="$latency" 'BEGIN { print (l > 479 && l < 481) ? "yes" : "no" }')"
check "the averaged recording is written" yes "$(yes_if test -s rec.wav)"
check "the impulse response is written" yes "$(yes_if test -s ir.wav)"
check "--room adds the room acoustics to the report" yes "$(yes_if grep -q '"room": *{' report.json)"

# The room's second output carries the loopback wire, on which nothing is played here.
error=$("$cli" measure silent.wav "${sweep[@]}" "${device[@]}" --input-channel 2 2>&1 >/dev/null)
check "a silent input fails" 1 $?
check "its message names the input" yes "$(yes_if grep -q 'Input 2 received no signal' <<<"$error")"
check "nothing is written after a failure" no "$(yes_if test -e silent.wav)"

error=$("$cli" measure absent.wav "${sweep[@]}" --device-type JACK --output-device virtual_room --input-device nosuch -o absent_ir.wav 2>&1 >/dev/null)
check "a missing input device fails" 1 $?
check "its message names the device and those there are" yes \
      "$(yes_if grep -q "JACK has no input device called 'nosuch'; it has .*virtual_room" <<<"$error")"
check "nothing is written for a missing device" no "$(yes_if test -e absent.wav -o -e absent_ir.wav)"

# A folder that goes away during the measurement: the checks before playing pass, saving fails
# at the end, and the recording is kept beside the folder under a new name.
room_connected() { jack_lsp -c virtual_room:in_1 2>/dev/null | grep -q '^   '; }
mkdir gone
(wait_until 30 room_connected && sleep 1 && rm -r gone) &
remover_pid=$!
error=$("$cli" measure gone/rec.wav "${sweep[@]}" "${device[@]}" --takes 2 2>&1 >/dev/null)
check "a measurement that cannot be saved fails" 1 $?
kept=$(ls rec-unsaved-in1-*.wav 2>/dev/null)
check "its message says where the recording is kept" yes "$(yes_if grep -q "gone/rec.wav: no such folder .*; the recording is kept as $PWD/$kept" <<<"$error")"
check "the kept recording holds the takes' average" yes "$(yes_if test -s "$kept")"
wait "$remover_pid"

# Last, as it ends the server: the server goes away a second after the program has connected to
# the room, in the middle of the first of four takes (about 2 s each, after half a second of
# lead-in). SIGTERM, as SIGKILL would leave the server's entry in JACK's shared registry behind,
# and the machine takes only a few servers.
(wait_until 30 room_connected && sleep 1 && kill -TERM "$jack_server_pid") &
error=$("$cli" measure killed.wav "${sweep[@]}" "${device[@]}" --takes 4 -o killed_ir.wav --report killed.json 2>&1 >/dev/null)
check "a measurement whose server dies fails" 1 $?
check "its message says the device stopped" yes "$(yes_if grep -q 'the device stopped before the take ended' <<<"$error")"
check "nothing is written when the server dies" "" "$(ls killed* 2>/dev/null)"

finish_checks

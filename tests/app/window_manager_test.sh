#!/usr/bin/env bash
# Launches the real program under a real window manager (openbox) on the X display at hand
# and checks that the window manager holds the window at its minimum size: the window tells
# it the limits, and a request to shrink the window stops there.
#
#   window_manager_test.sh <Arvenstrom executable> <close_window helper>
set -uo pipefail
source "$(dirname "$0")/../shell/checks.sh"
source "$(dirname "$0")/../shell/program_window.sh"

program=$1
close_window=$2

require_tools openbox xdotool xprop "scripts/setup.sh installs it"
require_display

use_private_home

window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

openbox --sm-disable >"$HOME/openbox.log" 2>&1 &
helper_pids+=($!)
if ! wait_until 30 window_manager_running; then
    echo "FAILED: openbox did not start"
    cat "$HOME/openbox.log"
    exit 1
fi

launch_program "$program" "$close_window"

frame_extents() # "left right top bottom" that the window manager's frame adds
{
    xprop -id "$window" _NET_FRAME_EXTENTS | grep -o '[0-9][0-9, ]*$' | tr -d ','
}
wait_until 10 eval '[ -n "$(frame_extents)" ]'
read -r left right top bottom <<<"$(frame_extents)"

minimum_hint() { xprop -id "$window" WM_NORMAL_HINTS | sed -n 's/.*program specified minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p'; }
maximum_hint() { xprop -id "$window" WM_NORMAL_HINTS | sed -n 's/.*program specified maximum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p'; }
# The limits, 1070 x 685 and 10000 x 10000, count the frame; the hints are for the inside.
minimum="$((1070 - left - right)) $((685 - top - bottom))"
maximum="$((10000 - left - right)) $((10000 - top - bottom))"
wait_until 10 eval '[ "$(minimum_hint)" == "$minimum" ]'
check "minimum size hint (frame $left $right $top $bottom)" "$minimum" "$(minimum_hint)"
check "maximum size hint" "$maximum" "$(maximum_hint)"

size_of() { geometry_of "$window" | cut -d' ' -f3,4; }

xdotool windowsize "$window" 1400 900
wait_until 10 eval '[ "$(size_of)" == "1400 900" ]'
check "the window grows on request" "1400 900" "$(size_of)"

xdotool windowsize "$window" 500 300
wait_until 10 eval '[ "$(size_of)" == "$minimum" ]'
check "a request to shrink the window is held at the minimum" "$minimum" "$(size_of)"

check "the minimum holds after the window was resized" "$minimum" "$(minimum_hint)"

close_program "$close_window" "$window"
check "closing the window ends the program cleanly" 0 "$exit_status"

finish_checks

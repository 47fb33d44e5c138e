#!/usr/bin/env bash
# Launches the real program on the X display at hand (ctest runs this on an Xvfb server of its own, where
# no window manager draws frames) and checks what a user would see:
# one window "Arvenstrom" with the dark background, the dark title bar hint and the icon;
# a second launch that opens nothing and leaves the first window alone; and a clean exit
# when the window is asked to close.
#
#   launch_test.sh <Arvenstrom executable> <close_window helper>
set -uo pipefail
source "$(dirname "$0")/../shell/checks.sh"
source "$(dirname "$0")/../shell/program_window.sh"

program=$1
close_window=$2

require_tools xdotool xprop import "scripts/setup.sh installs it"
require_display

use_private_home

pixel_at() # <x> <y> on the screen: "#RRGGBB"
{
    import -window root -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n 1
}

launch_program "$program" "$close_window"

check "one program window" 1 "$(program_windows | wc -l)"

read -r x y width height <<<"$(geometry_of "$window")"
# 1050 x 650 of content, lifted to the 1070 x 685 minimum since there is no native frame here.
check "window size" "1070x685" "${width}x${height}"
check "window opened centred for its first size (1050 x 650)" "435,215" "$x,$y"

# Right of the title line, where nothing but the window background is painted, once the first
# paint has reached the screen.
background() { pixel_at $((x + width - 40)) $((y + 20)); }
wait_until 10 eval '[ "$(background)" == "#212121" ]'
check "background colour" "#212121" "$(background)"

check "dark title bar hint" '_GTK_THEME_VARIANT(UTF8_STRING) = "dark"' "$(xprop -id "$window" _GTK_THEME_VARIANT)"
check "window icon" "_NET_WM_ICON(CARDINAL) = 	Icon (32 x 32):" "$(xprop -id "$window" _NET_WM_ICON | head -n 1)"

second_status=$(timeout 20 "$program" >/dev/null 2>&1; echo $?)
check "second launch exits at once, successfully" 0 "$second_status"
sleep 0.5
check "second launch adds no window" "$window" "$(program_windows | tr '\n' ' ' | xargs)"
check "first window does not move" "$x $y $width $height" "$(geometry_of "$window")"
check "first program still runs" yes "$(kill -0 "$pid" 2>/dev/null && echo yes || echo no)"

close_program "$close_window" "$window"
check "closing the window ends the program cleanly" 0 "$exit_status"

finish_checks

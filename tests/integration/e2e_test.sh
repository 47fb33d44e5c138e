#!/usr/bin/env bash
# Uses the built program as a person would, with the mouse and the keyboard on the X display at
# hand (ctest runs this on an Xvfb server of its own, where no window manager draws frames): names the output,
# picks 32-bit float, generates, chooses the output folder in the folder dialog, exports twice,
# takes the log away through the clipboard and closes the window. Then the four files are read
# back with the tests' own WAV reader.
#
#   e2e_test.sh <Arvenstrom executable> <wav_check helper> <close_window helper>
set -uo pipefail
source "$(dirname "$0")/../shell/checks.sh"
source "$(dirname "$0")/../shell/program_window.sh"

program=$1
wav_check=$2
close_window=$3

require_tools xdotool xprop xclip import "scripts/setup.sh installs it"
require_display

# The private home holds the desktop that the folder dialog starts from.
use_private_home
output_folder="$HOME/Room takes"
output_name="Room B"
mkdir -p "$output_folder"
clipboard_errors=$HOME/clipboard_errors.log
log_view=()

#-------------------------------------------------------------------------------
pointer_at() { [ "$(xdotool getmouselocation --shell | head -n 2 | cut -d= -f2 | paste -sd ' ')" == "$1 $2" ]; }

click_at() # <x> <y> on the screen
{
    # Waits here for the pointer to arrive: xdotool's own --sync hangs when it is there already.
    xdotool mousemove "$1" "$2"
    wait_until 5 pointer_at "$1" "$2"
    xdotool click 1
}

click_child() # <x> <y> <width> <height>: the middle of a child of the main component
{
    click_at $((main_x + $1 + $3 / 2)) $((main_y + $2 + $4 / 2))
}

copy_log() # the log's text, taken as a user can: click into it, select all, copy
{
    click_child "${log_view[@]}"
    xdotool key ctrl+a ctrl+c
    timeout 3 xclip -o -selection clipboard 2>>"$clipboard_errors"
}

# The log is never empty, so an empty read is a copy that did not come through: xclip timed out
# waiting for the program's answer, which can sit unread in Xlib's queue on an otherwise idle
# display until the next X event arrives. Copying again brings that event.
read_log()
{
    local attempt text
    for attempt in 1 2 3 4 5; do
        text=$(copy_log)
        if [ -n "$text" ]; then
            printf '%s\n' "$text"
            return 0
        fi
        echo "clipboard read $attempt came back empty" >>"$clipboard_errors"
    done
    return 1
}

without_time_stamps() { sed -E 's/^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\] //'; }

log_has() # <message> <count>: true if the message is in the log count times or more
{
    [ "$(read_log | without_time_stamps | grep -cxF -- "$1")" -ge "$2" ]
}

fail()
{
    echo "FAILED: $*"
    import -window root "$PWD/e2e_failure.png" 2>/dev/null && echo "screen saved as $PWD/e2e_failure.png"
    if [ ${#log_view[@]} -gt 0 ]; then
        echo "--- log:"
        read_log
    fi
    echo "--- program output:"
    cat "$program_output"
    echo "--- clipboard errors:"
    cat "$clipboard_errors" 2>/dev/null
    exit 1
}

# Waits until the message is in the log count times. Reading the log leaves the keyboard
# focus in it, so the program's next lines arrive just as the log loses the focus again.
wait_for_log() # <message> <count> <what failed otherwise>
{
    wait_until 60 log_has "$1" "$2" || fail "$3"
}

#-------------------------------------------------------------------------------
launch_program "$program" "$close_window"
main_window=$window
read -r main_x main_y width height <<<"$(geometry_of "$main_window")"

# Bounds of the main component's children by the layout rules; the component fills the window.
panel_width=$((width - 16))
column=$((panel_width / 3))
pair=$((column - 40))
label=$((pair / 3 < 110 ? pair / 3 : 110))
control=$((pair - label > 10 ? pair - label : 10))
button_row_y=$((height - 172))
generate_button=(8 "$button_row_y" 120 40)
export_button=(136 "$button_row_y" 120 40)
log_view=(8 $((height - 124)) $((width - 16)) 90)
# The settings panel lies at the top left of the viewport, at (8, 38).
bit_depth_box=($((8 + 8 + 2 * column + label)) $((38 + 298)) "$control" 28)
output_name_editor=($((8 + 8 + label)) $((38 + 368)) "$control" 28)
choose_folder_button=($((8 + 8)) $((38 + 404)) $((label + 8 + control)) 28)

ready="Arvenstrom ready. Set parameters and click Generate."
wait_for_log "$ready" 1 "the ready line did not appear"

click_child "${output_name_editor[@]}"
xdotool key ctrl+a
xdotool type --delay 20 "$output_name"

# The list opens with the current choice, 24-bit PCM, highlighted; the next one is 32-bit Float.
click_child "${bit_depth_box[@]}"
wait_until 5 window_named menu >/dev/null || fail "the bit depth list did not open"
xdotool key Down Return
wait_until 5 no_window_named menu || fail "the bit depth list did not close"

click_child "${generate_button[@]}"
wait_for_log "Zero-cross trim: 0 samples removed from the active sweep." 1 "generation did not finish"

click_child "${choose_folder_button[@]}"
wait_until 10 window_named "Choose output folder" >/dev/null || fail "the folder dialog did not open"
read -r dialog_x dialog_y dialog_width dialog_height <<<"$(geometry_of "$(window_named "Choose output folder")")"
# The framework's own dialog: the file name box runs along its bottom, above the row that
# ends with "Open" at the right. A path typed there and confirmed with Return opens that
# folder; "Open" then chooses it.
click_at $((dialog_x + dialog_width / 2)) $((dialog_y + dialog_height - 63))
xdotool key ctrl+a
xdotool type --delay 10 "$output_folder"
xdotool key Return
click_at $((dialog_x + dialog_width - 54)) $((dialog_y + dialog_height - 25))
wait_until 10 no_window_named "Choose output folder" || fail "the folder dialog did not close"

click_child "${export_button[@]}"
wait_for_log "Export complete:" 1 "the first export did not finish"
click_child "${export_button[@]}"
wait_for_log "Export complete:" 2 "the second export did not finish"

#-------------------------------------------------------------------------------
log=$(read_log) || fail "the log could not be read through the clipboard"
check "every log line is time-stamped" "" "$(grep -vE '^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\] ' <<<"$log")"

sweep=$output_folder/${output_name}_sweep.wav
inverse=$output_folder/${output_name}_inverse.wav
numbered_sweep=$output_folder/${output_name}_sweep_1.wav
numbered_inverse=$output_folder/${output_name}_inverse_1.wav
check "log" "$ready
Generating sweep...
Sweep generated: 13.00s, 624000 samples. Inverse: 480000 samples.
Zero-cross trim: 0 samples removed from the active sweep.
Exporting files...
Export complete:
  Sweep:    $sweep
  Inverse:  $inverse
Exporting files...
Export complete:
  Sweep:    $numbered_sweep
  Inverse:  $numbered_inverse" "$(without_time_stamps <<<"$log")"

check "files in the output folder" "${output_name}_inverse.wav
${output_name}_inverse_1.wav
${output_name}_sweep.wav
${output_name}_sweep_1.wav" "$(ls "$output_folder" | LC_ALL=C sort)"

# Mono 32-bit float at 48000 Hz, the sweep's peak at -3 dBFS (0.707946).
check "sweep file" "float 1 48000 32 624000 0.707946" "$("$wav_check" "$sweep" 2>&1)"
read -r coding channels rate bits frames peak <<<"$("$wav_check" "$inverse" 2>&1)"
check "inverse file" "float 1 48000 32 480000" "$coding $channels $rate $bits $frames"
check "inverse file is not silent" yes "$(awk -v p="${peak:-0}" 'BEGIN { print (p > 0) ? "yes" : "no" }')"
check "second sweep file equals the first" same "$(cmp -s "$sweep" "$numbered_sweep" && echo same)"
check "second inverse file equals the first" same "$(cmp -s "$inverse" "$numbered_inverse" && echo same)"

close_program "$close_window" "$main_window"
check "closing the window ends the program cleanly" 0 "$exit_status"
[ "$exit_status" == 0 ] || cat "$program_output"

finish_checks

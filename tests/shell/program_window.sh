# Shared by the tests that launch the real program on an X display (source it after checks.sh;
# needs xdotool and xprop). The program's process id is in $pid.

# A private home folder keeps the run away from the user's own files; $program_output collects
# the program's output. The single-instance lock is machine-wide (in /var/tmp), so no other copy
# of the program may run meanwhile; ctest keeps the tests that launch it apart. Processes whose
# ids are added to helper_pids end with the test.
use_private_home()
{
    HOME=$(mktemp -d)
    export HOME
    program_output=$HOME/program.log
    pid=
    helper_pids=()
    trap end_test_processes EXIT
}

end_test_processes()
{
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    for helper in "${helper_pids[@]}"; do kill "$helper" 2>/dev/null; done
    rm -rf "$HOME"
}

# Starts the program and waits for its finished main window, whose id is then in $window.
# Exits the test, showing the program's output, if none appears.
launch_program() # <program> <close_window helper>
{
    "$2" --intern-atoms
    "$1" >"$program_output" 2>&1 &
    pid=$!

    if ! wait_until 60 finished_window >/dev/null; then
        echo "FAILED: no window titled Arvenstrom appeared within 60 s (another copy running on this machine makes it exit at once)"
        cat "$program_output"
        exit 1
    fi
    window=$(finished_window)
}

require_display() # exits with ctest's skip code when there is no X display
{
    if [ -z "${DISPLAY:-}" ]; then
        echo "SKIPPED: no X display (Xvfb, which scripts/setup.sh installs, provides one)"
        exit 77
    fi
}

window_named() # <title>: the visible window with exactly that title, if there is one
{
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 | grep .
}

no_window_named() { ! window_named "$1" >/dev/null; }

program_windows() { xdotool search --onlyvisible --name '^Arvenstrom$' 2>/dev/null; }

# The main window is complete once it carries its icon, the last thing its constructor sets;
# until then the framework may still replace the native window it began with. grep reads the
# whole icon, so that xprop never writes into a closed pipe, which pipefail counts as failing.
finished_window()
{
    local window
    window=$(window_named Arvenstrom) && xprop -id "$window" _NET_WM_ICON 2>/dev/null | grep Icon >/dev/null && echo "$window"
}

geometry_of() # <window>: "x y width height" on the screen
{
    (eval "$(xdotool getwindowgeometry --shell "$1")" && echo "$X $Y $WIDTH $HEIGHT")
}

# Closes the window as a window manager's close button does and waits for the program to end;
# exit_status is then its exit status, or "timeout".
close_program() # <close_window helper> <window>
{
    "$1" "$2"
    exit_status=timeout
    if wait_until 30 eval '! kill -0 "$pid" 2>/dev/null'; then
        wait "$pid"
        exit_status=$?
        pid=
    else
        print_stacks_of "$pid"
    fi
}

print_stacks_of() # <process id>: every thread's stack, to show where a program hangs
{
    command -v gdb >/dev/null || return 0
    echo "Stacks of the program that did not end:"
    gdb -p "$1" -batch -ex "thread apply all bt" 2>/dev/null | grep -E '^(#|Thread)'
}

#!/usr/bin/env bash
# Runs a command on an X display of its own: a new Xvfb server that picks a free display number
# itself (-displayfd) and holds it from the start, so that tests started at the same moment never
# race for one, as they can with xvfb-run -a. The server ends with the command, whose exit
# status this returns.
#
#   on_private_display.sh [--keep-atoms] <command> [arguments]
#
# --keep-atoms keeps the server from resetting when its last client leaves, so that the atoms a
# short-lived helper creates outlive its connection.
set -uo pipefail

server_options=(-screen 0 1920x1080x24 -nolisten tcp)
if [ "${1:-}" = "--keep-atoms" ]; then
    server_options+=(-noreset)
    shift
fi

work=$(mktemp -d)
Xvfb -displayfd 3 "${server_options[@]}" 3>"$work/display" >"$work/server.log" 2>&1 &
server=$!

stop_server()
{
    kill -TERM "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap stop_server EXIT

# The server writes the display number once it accepts connections.
for _ in $(seq 400); do
    [ -s "$work/display" ] && break
    if ! kill -0 "$server" 2>/dev/null; then
        echo "on_private_display: Xvfb did not start:" >&2
        cat "$work/server.log" >&2
        exit 1
    fi
    sleep 0.05
done

if [ ! -s "$work/display" ]; then
    echo "on_private_display: Xvfb gave no display within 20 s" >&2
    exit 1
fi

DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
"$@"

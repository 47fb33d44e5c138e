# Sourced by the scripts that run the built program on a private virtual X display (Xvfb).
# Needs $root. Sets $program (ARVENSTROM=<path> uses another executable), then re-runs the
# calling script under xvfb-run with the arguments given, once, and gives that run a private
# home folder that keeps it away from the user's own files. The single-instance lock is
# machine-wide: a copy of the program running elsewhere makes these launches exit at once.
program=${ARVENSTROM:-$root/build/app/Arvenstrom}

if [ ! -x "$program" ]; then
    echo "No program at $program: build the Arvenstrom target first." >&2
    exit 1
fi

if [ -z "${ARVENSTROM_ON_XVFB:-}" ]; then
    exec env ARVENSTROM_ON_XVFB=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

HOME=$(mktemp -d)
export HOME

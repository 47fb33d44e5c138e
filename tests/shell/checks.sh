# Shared by the shell tests (source it): named checks that count passes and failures, a skip
# when a tool is missing, and the summary that sets the exit status.

failures=0
passes=0

check() # <description> <expected> <actual>
{
    if [ "$2" == "$3" ]; then
        echo "ok: $1"
        passes=$((passes + 1))
    else
        echo "FAILED: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}

# Exits with ctest's skip code when one of the tools is missing; the last argument says
# which packages bring them.
require_tools() # <tool>... <where they come from>
{
    local where=${*: -1}
    local tool
    for tool in "${@:1:$#-1}"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIPPED: $tool is not installed ($where)"
            exit 77
        fi
    done
}

# Runs the command every 50 ms until it succeeds or the seconds have passed; succeeds with it.
# Sanitizer builds under load take many times longer than a plain build, hence generous limits.
wait_until() # <seconds> <command>...
{
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

finish_checks()
{
    echo "$passes passed, $failures failed"
    [ "$failures" -eq 0 ]
}

# Sourced by the benchmark scripts: starts Xvfb on a free display, waits (bounded) for its
# number in FILE, and exports DISPLAY. The server's pid is left in $xvfb for the caller to end.
#   quillo_start_xvfb FILE
quillo_start_xvfb() {
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$1" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 150); do [ -s "$1" ] && break; sleep 0.1; done
    export DISPLAY=":$(tr -d '\n' <"$1")"
}

#!/bin/sh
# scripts/start (what ./run ends with) on a machine without a display: the first start gives
# Tarvemo a virtual display, a tray host and a private runtime folder; a second start while it
# runs says so and starts nothing; when Tarvemo ends, everything the first one started goes.
. "$(dirname "$0")/../e2e/lib.sh"
source_dir=${TARVEMO_SOURCE_DIR:?path of the source tree}
start="$source_dir/scripts/start"
command -v strace >/dev/null || fail "strace is not installed"
unset DISPLAY XDG_RUNTIME_DIR
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
runtime="$TMPDIR/tarvemo-runtime-$(id -u)"
write_settings

# start_headless <name>: scripts/start in a session of its own, so that whatever it leaves
# behind can be found; its output in $work/<name>.log, the session in $session, and DISPLAY set
# to its virtual display once the icon docks there.
start_headless() {
    setsid env -u DISPLAY QT_LOGGING_RULES="tarvemo.*=true" \
        sh -c 'echo $$ >"$0/$1.sid"; shift; exec "$@"' "$work" "$1" "$start" "$TARVEMO" \
        >"$work/$1.log" 2>&1 &
    for _ in $(seq 50); do [ -s "$work/$1.sid" ] && break; sleep 0.1; done
    session=$(cat "$work/$1.sid")
    pids="$pids $session"
    for _ in $(seq 200); do grep -q 'virtual display :[0-9]' "$work/$1.log" && break; sleep 0.1; done
    DISPLAY=$(sed -n 's/.*virtual display \(:[0-9]*\).*/\1/p' "$work/$1.log")
    [ -n "$DISPLAY" ] || { cat "$work/$1.log" >&2; fail "the start $1 named no display"; }
    export DISPLAY
    # A first start on a machine that never ran the program may take a while (font caches).
    for _ in $(seq 300); do find_icon && return 0; sleep 0.1; done
    cat "$work/$1.log" >&2
    echo "--- what the start runs:" >&2
    ps -s "$session" -o pid,etime,args >&2 || true
    echo "--- the display's windows:" >&2
    xwininfo -root -tree >&2 || true
    fail "the tray icon did not appear"
}

start_headless tarvemo
first=$session
[ "$(stat -c %a "$runtime")" = 700 ] || fail "the runtime folder is not private"
[ -e "$runtime/TARVEMO.lock" ] || fail "the lock is not in the private runtime folder"
for program in Xvfb trayer tarvemo; do
    pgrep -s "$first" -x "$program" >/dev/null || fail "the first start runs no $program"
done

# The second start, on the same machine without a display: a message, no program started,
# exit code 0.
env -u DISPLAY timeout 60 strace -f -qq -e trace=execve -o "$work/second.trace" "$start" "$TARVEMO" \
    >"$work/second.log" 2>&1 \
    || { cat "$work/second.log" "$work/second.trace" >&2; fail "the second start failed or hung"; }
grep -q 'Tarvemo already runs' "$work/second.log" || { cat "$work/second.log" >&2; fail "no message"; }
grep -E 'execve\("[^"]*/(Xvfb|trayer|tarvemo|tarvemo-launch)"' "$work/second.trace" \
    && fail "the second start started a program"
kill -0 "$first" || fail "the first start ended"
xdotool search --onlyvisible --classname tarvemo >/dev/null || fail "the first icon went away"

# Tarvemo ends: the first start stops its helpers, removes its folder and ends.
kill -TERM "$(pgrep -P "$first" -x tarvemo)"
for _ in $(seq 100); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
kill -0 "$first" 2>/dev/null && fail "the first start did not end with Tarvemo"
left=$(pgrep -s "$first" -a || true)
[ -z "$left" ] || { kill $(pgrep -s "$first"); fail "left running: $left"; }
[ ! -e "$runtime" ] || fail "the runtime folder was left behind"
grep -q 'XDG_RUNTIME_DIR' "$work/tarvemo.log" && { cat "$work/tarvemo.log" >&2; fail "Qt complained about the runtime folder"; }

# Ctrl+C (SIGINT to the whole foreground group): Tarvemo ends before its virtual display, so it
# never loses its display under it ("XIO: fatal IO error").
start_headless again
again=$session
/bin/kill -s INT -- "-$again"
for _ in $(seq 100); do kill -0 "$again" 2>/dev/null || break; sleep 0.1; done
kill -0 "$again" 2>/dev/null && fail "Ctrl+C did not end the start script"
left=$(pgrep -s "$again" -a || true)
[ -z "$left" ] || { kill $(pgrep -s "$again"); fail "left running after Ctrl+C: $left"; }
grep -q 'XIO' "$work/again.log" && { cat "$work/again.log" >&2; fail "the display went before Tarvemo"; }
echo PASS

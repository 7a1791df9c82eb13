#!/bin/sh
# sni_late_tray.sh <delay in seconds>: the real binary started before any tray. A D-Bus tray
# (the real StatusNotifier watcher and host) that comes after the delay gets the item; the
# program's warning about a missing tray shows when the delay outlasts its wait, and only then.
# When the D-Bus tray goes, an X11 tray that appears gets Qt's icon; when the D-Bus tray comes
# back, it gets the item again and the X11 icon goes.
. "$(dirname "$0")/lib.sh"
start_session_bus no_services
. "$(dirname "$0")/sni.sh"
delay=${1:?delay in seconds}

warning_shown() { xdotool search --name Avertissement >/dev/null 2>&1; }

start_display
write_settings
start_monitor
start_tarvemo
started=$(date +%s)
if [ "$delay" -gt 5 ]; then
    for _ in $(seq 200); do warning_shown && break; sleep 0.1; done
    warning_shown || fail "no warning about the missing tray"
fi
# The delay under test: the panel starts after the program, as at login.
sleep $((delay - ($(date +%s) - started)))
start_sni_tray
wait_for_item
registrations() { grep -c 'member=RegisterStatusNotifierItem$' "$work/monitor.log" || true; }
[ "$(registrations)" -ge 1 ] || fail "no RegisterStatusNotifierItem call was seen"
echo "registered $(($(date +%s) - started)) s after start"
echo "--- bus traffic of the late registration:"
grep -A1 'member=RegisterStatusNotifierItem$' "$work/monitor.log"
if [ "$delay" -le 5 ]; then
    # The program's wait for a tray ends without the warning.
    sleep $((7 - ($(date +%s) - started)))
    warning_shown && fail "the missing-tray warning showed"
fi

# The D-Bus tray goes; an X11 tray comes: the icon docks there.
stop_sni_tray
for _ in $(seq 100); do grep -q 'no D-Bus tray' "$work/tarvemo.log" && break; sleep 0.1; done
start_tray
wait_for_icon

# The D-Bus tray comes back: the item is registered again, and only it shows.
before=$(registrations)
start_sni_tray
wait_for_item
for _ in $(seq 100); do [ "$(registrations)" -gt "$before" ] && break; sleep 0.1; done
[ "$(registrations)" -gt "$before" ] || fail "the item was not registered again"
# The icon's window is gone (the warning, when shown, stays).
for _ in $(seq 100); do find_icon || break; sleep 0.1; done
find_icon && fail "the X11 icon stayed beside the D-Bus item"
kill -0 "$tarvemo_pid" || fail "tarvemo ended"
echo PASS

#!/bin/sh
# Start-up time to the tray icon and resident memory of tarvemo against a minimal Qt tray
# program, in one run on a virtual display with a tray host, a session bus and dunst as the
# notification server; then where tarvemo's memory goes, by mapping, once started and after a
# first check of a plain POP3 account on a local Dovecot and its notice:
#   bench/startup/run.sh <build> [runs]
# With ACCOUNT=pop3s the checked account is the server's pop3s port with a certificate for
# localhost that the system trusts, which only tests/support/with_test_authority.sh arranges:
#   ACCOUNT=pop3s tests/support/with_test_authority.sh bench/startup/run.sh <build> [runs]
set -eu
build=$(cd "${1:?build folder}" && pwd)
runs=${2:-15}
work=$(mktemp -d)
# A session's runtime folder lives in memory (/run/user/<uid>): the single-instance lock is
# written there at every start.
runtime=$(mktemp -d -p /dev/shm)
pids=""
trap 'kill $pids 2>/dev/null; rm -rf "$work" "$runtime"' EXIT
# A reader that stops early (| head) or an interrupt still ends what was started.
trap 'exit 1' HUP INT TERM PIPE
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$runtime"
export QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_CONFIG_HOME/Molvane"
: > "$XDG_CONFIG_HOME/Molvane/Tarvemo.conf"
# A configured program with one account, so start-up takes its usual road.
"$build/tests/e2e/write_settings" 02=ThunderBird 05=5 06=aucunealerte 08=Perso 09=moi 10=secret \
    11=127.0.0.1:9 20=verifcpt1 21=lfjkdgs 22=juntrev 23=Rien
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids="$pids $!"
exec 3>&-
while [ ! -s "$work/display" ]; do sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
trayer --edge bottom --SetDockType true --SetPartialStrut true --height 30 >/dev/null 2>&1 &
pids="$pids $!"
# A desktop's session bus, without services started on demand, and its notification server:
# notices go to dunst, as on a desktop, rather than to a balloon the program draws itself.
sed '/<standard_session_servicedirs *\/>/d' /usr/share/dbus-1/session.conf >"$work/session.conf"
dbus-daemon --config-file="$work/session.conf" --fork --print-address=1 --print-pid=1 >"$work/bus"
pids="$pids $(sed -n 2p "$work/bus")"
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$work/bus")
export DBUS_SESSION_BUS_ADDRESS
. "$(dirname "$0")/../dunst.sh"
start_dunst
sleep 1
"$build/bench/startup/startup_bench" "$runs" tarvemo "$build/tarvemo" minimal_tray "$build/bench/startup/minimal_tray"

printf 'From: bench@exemple.org\r\nSubject: bench\r\n\r\nBody\r\n' >"$work/message.eml"
# The server prints its plain port, then its pop3s port when it speaks TLS.
if [ "${ACCOUNT:-plain}" = pop3s ]; then
    export TARVEMO_E2E_TLS=trusted
    ports=2 server=pop3s://localhost
else
    ports=1 server=127.0.0.1
fi
"$build/tests/e2e/dovecot_for_e2e" bench bench-password "$work/message.eml" >"$work/port" \
    2>"$work/dovecot.log" &
pids="$pids $!"
for _ in $(seq 200); do [ "$(wc -l <"$work/port")" -ge "$ports" ] && break; sleep 0.1; done
[ "$(wc -l <"$work/port")" -ge "$ports" ] || { cat "$work/dovecot.log" >&2; exit 1; }
"$build/tests/e2e/write_settings" 09=bench 10=bench-password \
    "11=$server:$(sed -n "${ports}p" "$work/port")"
QT_LOGGING_RULES="tarvemo.*=true" "$build/tarvemo" >"$work/tarvemo.log" 2>&1 &
tarvemo=$!
pids="$pids $tarvemo"
# The icon shows well within this; the first check starts 5 s after start.
sleep 3
echo
echo "tarvemo's resident memory by mapping, once started:"
"$(dirname "$0")/mappings.sh" "$tarvemo"
for _ in $(seq 300); do grep -q 'notice shown with id' "$work/tarvemo.log" && break; sleep 0.1; done
grep -q 'notice shown with id' "$work/tarvemo.log" || { cat "$work/tarvemo.log" >&2; exit 1; }
# Two seconds after a check, once its notice is shown, the program hands back what it freed.
sleep 3
echo
echo "after the first check and its notice (${ACCOUNT:-plain} account, one message):"
"$(dirname "$0")/mappings.sh" "$tarvemo"

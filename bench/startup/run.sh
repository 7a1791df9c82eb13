#!/bin/sh
# Start-up time to the tray icon and resident memory of tarvemo against a minimal Qt tray
# program, in one run on a virtual display with a tray host:  bench/startup/run.sh <build> [runs]
set -eu
build=$(cd "${1:?build folder}" && pwd)
runs=${2:-15}
work=$(mktemp -d)
pids=""
trap 'kill $pids 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
export QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_CONFIG_HOME/Molvane" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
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
sleep 1
"$build/bench/startup/startup_bench" "$runs" tarvemo "$build/tarvemo" minimal_tray "$build/bench/startup/minimal_tray"

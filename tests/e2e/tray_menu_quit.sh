#!/bin/sh
# The real binary docks its icon, opens its five-item menu on a right click, and ends with code
# 0 through "Quitter".
. "$(dirname "$0")/lib.sh"
start_configured

xdotool mousemove --window "$icon" 4 4 click 3
for _ in $(seq 50); do grep -q 'menu shown' "$work/tarvemo.log" && break; sleep 0.1; done
grep -q 'menu shown: A propos | Vérifier... | Réglages | Désactiver | Quitter$' "$work/tarvemo.log" \
    || { cat "$work/tarvemo.log" >&2; fail "the five-item menu did not open"; }

# "Quitter" is the last item: Up from no selection lands on it.
sleep 0.3
xdotool key Up Return
expect_exit 0
echo PASS

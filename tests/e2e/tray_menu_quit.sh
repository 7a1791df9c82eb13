#!/bin/sh
# The real binary docks its icon, opens its five-item menu on a right click, and ends with code
# 0 through "Quitter".
. "$(dirname "$0")/lib.sh"
start_configured

open_menu
grep -q 'menu shown: A propos | Vérifier... | Réglages | Désactiver | Quitter$' "$work/tarvemo.log" \
    || { cat "$work/tarvemo.log" >&2; fail "the five-item menu did not open"; }
choose_quit
echo PASS

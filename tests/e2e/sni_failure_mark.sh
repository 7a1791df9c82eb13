#!/bin/sh
# On a D-Bus tray (the real StatusNotifier watcher and tray host), a refused password marks the
# real binary's item after two checks in a row, and not after one: its IconPixmap changes and its
# ToolTip's description names the account and the reason, its Status stays "Active".
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"
start_session_bus no_services
. "$(dirname "$0")/sni.sh"

start_account_with_message 'Fm5-sni-e2e' 'Camille <camille@exemple.org>' Photos
start_display
start_sni_tray
write_settings 02=ThunderBird 05=15 08=Maison 09=anna 10=faux "11=127.0.0.1:$port" 20=verifcpt1
start_tarvemo
wait_for_item
reason="Maison : mot de passe refusé par le serveur"

# The first check, 5 s after the start, fails once: nothing on the tray yet.
wait_for_log 1 'check done:'
sleep 0.5
icon_after_one=$(item_property IconPixmap | md5sum)
item_property ToolTip | grep -q "$reason" && fail "one failed check marked the item"

# The middle click checks again: the second failure in a row marks the item.
item_call SecondaryActivate 10 10
wait_for_log 2 'check done:'
for _ in $(seq 50); do item_property ToolTip | grep -q "$reason" && break; sleep 0.1; done
item_property ToolTip | grep -q "'Tarvemo pour', 'ThunderBird\\\\n$reason')" \
    || { item_property ToolTip >&2; fail "the tip does not name the account and the reason"; }
[ "$(item_property IconPixmap | md5sum)" != "$icon_after_one" ] || fail "the icon carries no mark"
item_property Status | grep -q "'Active'" || fail "the item is not active"
echo PASS

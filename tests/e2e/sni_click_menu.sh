#!/bin/sh
# On a D-Bus tray (the real StatusNotifier watcher and tray host, no X11 tray), the real binary's
# item answers a click by starting the chosen "Autre" mail program, shows its menu when asked,
# and offers the five entries of its menu over com.canonical.dbusmenu, whose clicks run them.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"
start_session_bus no_services
. "$(dirname "$0")/sni.sh"

# A watched account keeps checks on at start.
start_account_with_message 'Mn3-sni-e2e' 'Camille <camille@exemple.org>' Photos
client="$work/courrier"
make_mail_program "$client"
start_display
start_sni_tray
account_settings "$client"
start_tarvemo
wait_for_item
start_monitor

# Only one icon: Qt's X11 icon window is not made where a D-Bus tray shows the item.
xdotool search --classname tarvemo >/dev/null 2>&1 && fail "an X11 tray icon window was made"
item_property ItemIsMenu | grep -q false || fail "the item says it is only a menu"
item_property Status | grep -q "'Active'" || fail "the item is not active"
item_property ToolTip | grep -q "'Tarvemo pour', 'Courrier')" \
    || { item_property ToolTip >&2; fail "the tip does not name the mail program"; }

# The primary click opens the mail program, as a double click does on an X11 tray.
item_call Activate 10 10
expect_mail_program_ran

# The right click of a tray that leaves the menu to the program.
item_call ContextMenu 100 100
for _ in $(seq 50); do grep -q 'menu shown:' "$work/tarvemo.log" && break; sleep 0.1; done
grep -q 'menu shown: A propos | Vérifier... | Réglages | Désactiver | Quitter' "$work/tarvemo.log" \
    || { cat "$work/tarvemo.log" >&2; fail "ContextMenu did not show the menu"; }
xdotool key Escape

# The menu as the tray host reads it.
menu_path=$(item_property Menu | grep -o "'/[^']*'" | tr -d "'")
[ "$menu_path" = /MenuBar ] || fail "the item names no menu ($menu_path)"
menu_call GetLayout 0 -1 '[]' >"$work/layout"
labels=$(grep -o "'label': <'[^']*'>" "$work/layout" | sed "s/'label': <'\(.*\)'>/\1/" | paste -sd '|')
[ "$labels" = "A propos|Vérifier...|Réglages|Désactiver|Quitter" ] \
    || { cat "$work/layout" >&2; fail "menu entries: $labels"; }
grep -q "'toggle-state': <0>, 'toggle-type': <'checkmark'>" "$work/layout" \
    || fail "Désactiver is not an unticked check mark"

# Désactiver switches checks off: its mark is ticked and the icon changes.
icon_before=$(item_property IconPixmap | md5sum)
menu_call Event 4 clicked '<0>' 0 >/dev/null || fail "the click on Désactiver failed"
for _ in $(seq 50); do
    menu_call GetGroupProperties '[4]' "['toggle-state']" | grep -q "<1>" && break
    sleep 0.1
done
menu_call GetGroupProperties '[4]' "['toggle-state']" | grep -q "<1>" \
    || fail "Désactiver is not ticked after its click"
[ "$(item_property IconPixmap | md5sum)" != "$icon_before" ] || fail "the icon did not change"
grep -q "member=ItemsPropertiesUpdated" "$work/monitor.log" || fail "no ItemsPropertiesUpdated"
grep -q "member=NewIcon" "$work/monitor.log" || fail "no NewIcon"

# Quitter ends the program.
menu_call Event 5 clicked '<0>' 0 >/dev/null || fail "the click on Quitter failed"
expect_exit 0
echo "--- bus traffic of the click and the menu:"
grep -A3 "member=Activate\|member=Event" "$work/monitor.log"
echo PASS

#!/bin/sh
# The real binary with its data folder on a small file system of its own (run through
# tests/support/with_test_authority.sh: a private mount namespace, as root) that cannot take
# what the program saves:
#   unwritable_data.sh full_disk|read_only|folder
# (the file system filled, made read-only, or a folder where the file should be). A check over
# STLS wants to remember the server and cannot: the known-servers file keeps every byte, the
# user is told once, in French and without holding the check, and the next check still uses
# STLS. Then the settings window is saved
# while the password key cannot be made: a message box says so, the window stays open, and
# neither file changes. The program stays up throughout.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"

case=${1:?usage: unwritable_data.sh full_disk|read_only|folder}
[ -n "${TARVEMO_TEST_AUTHORITY:-}" ] || fail "run through tests/support/with_test_authority.sh"
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is not installed"
[ -x /usr/libexec/at-spi-bus-launcher ] || fail "at-spi2-core is not installed"
boxes() {
    command=$1
    shift
    "$python" "$(dirname "$0")/message_boxes.py" "$command" "$tarvemo_pid" "$@"
}

password='Dk4-e2e-plein'
cat >"$work/message.eml" <<'MAIL'
From: Anna <anna@exemple.org>
Subject: Disque plein

Bonjour.
MAIL
TARVEMO_E2E_TLS=trusted start_mail_account anna "$password" "$work/message.eml"
server="localhost:$port"

data="$XDG_DATA_HOME/Molvane/Tarvemo"
mkdir -p "$data"
mount -t tmpfs -o size=256k,mode=0700 tmpfs "$data" || fail "cannot mount a tmpfs on $data"
trap 'umount -l "$data" 2>/dev/null || true; cleanup' EXIT
servers="$data/servers"
key="$data/password.key"

start_display
start_session_bus
start_tray
# The screen-reader bus is how the test reads and answers the program's message boxes.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
client="$work/courrier"
make_mail_program "$client"
write_settings 02=Autre "03=$client" 04=Courrier 08=Maison 09=anna "10=$password" \
    "11=$server" 20=verifcpt1
[ -s "$key" ] || fail "no password key was made"
printf '# my own note\nstls other.example:110\n' >"$servers"
chmod 600 "$servers"

fill() {
    dd if=/dev/zero of="$data/filler.$1" bs=4096 2>/dev/null || true
    head -c 4096 /dev/zero >>"$data/filler.$1" 2>/dev/null || true
}

# The file system refuses what the program writes from now on.
block_servers() {
    case $case in
    full_disk) fill 1 ;;
    read_only) mount -o remount,ro "$data" || fail "cannot make $data read-only" ;;
    folder) rm "$servers" && mkdir -p "$servers/inside" ;;
    esac
}

# The key is gone (as before the first password was saved) and cannot be made again.
block_key() {
    case $case in
    full_disk) rm "$key" && fill 2 ;;
    read_only) mount -o remount,rw "$data" && rm "$key" && mount -o remount,ro "$data" \
        || fail "cannot take the key away" ;;
    folder) rm "$key" && mkdir -p "$key/inside" ;;
    esac
}

# A fingerprint of what the data folder holds, files and folders, without the fillers.
contents() {
    (cd "$data" && find . -path './filler.*' -prune -o -print | sort | while read -r entry; do
        if [ -f "$entry" ]; then echo "$entry $(sha256sum <"$entry")"; else echo "$entry/"; fi
    done)
}

# A tray menu entry by its place (Down presses from the top).
menu_entry() {
    shown=$(grep -c 'menu shown' "$work/tarvemo.log" || true)
    xdotool mousemove --window "$icon" 4 4 click 3
    wait_for_log $((shown + 1)) 'menu shown'
    sleep 0.3
    xdotool key $1 Return
}

block_servers
servers_before=$(contents)
start_tarvemo
wait_for_icon

# The first check, 5 s after start, completes STLS and cannot save that. The box that tells so
# holds nothing up: the check ends, and its notice comes, while the box waits for an answer.
wait_for_log 1 'check done: "Vous avez 1 message"'
boxes answer 30 3 >"$work/boxes.1" || fail "the message boxes could not be read"
cat "$work/boxes.1"
[ "$(grep -c "^Avertissement: Impossible d'enregistrer la liste des serveurs connus : ." \
    "$work/boxes.1")" -eq 1 ] || fail "the failed save was not told once"
# The system's reason is told in French, whatever the locale.
grep -Eiq 'cannot|space left|read-only|directory|error' "$work/boxes.1" \
    && fail "the warning is not all in French"
[ "$(contents)" = "$servers_before" ] || { contents >&2; fail "the data folder changed"; }

# "Vérifier..." by hand: STLS is still required, and the failed save is not told again.
# A box would show as the check starts, and hold it until answered.
menu_entry "Down Down"
boxes answer 5 1 >"$work/boxes.2" || fail "the message boxes could not be read"
[ -s "$work/boxes.2" ] && { cat "$work/boxes.2" >&2; fail "the second check told the user again"; }
wait_for_log 2 'check done: "Vous avez 1 message"'
[ "$(grep -c 'C: STLS' "$work/tarvemo.log")" -eq 2 ] || fail "a check went without STLS"
[ "$(contents)" = "$servers_before" ] || { contents >&2; fail "the data folder changed"; }

# "Réglages", then "Enregistrer" with the account's password while no key can be made.
block_key
key_before=$(contents)
menu_entry "Down Down Down"
# The click is answered only once its message box closes: it waits aside.
boxes save &
saver=$!
boxes answer 10 2 >"$work/boxes.3" || fail "the message boxes could not be read"
cat "$work/boxes.3"
wait "$saver" || fail "the settings window could not be saved"
[ "$(grep -c "^Avertissement: Impossible d'enregistrer les mots de passe" "$work/boxes.3")" \
    -eq 1 ] || fail "the failed key was not told once"
boxes settings-shown || fail "the settings window closed"
[ "$(contents)" = "$key_before" ] || { contents >&2; fail "the data folder changed"; }
kill -0 "$tarvemo_pid" 2>/dev/null || fail "the program ended"
grep -q "$password" "$work/tarvemo.log" && fail "the password is in the debug log"
echo PASS

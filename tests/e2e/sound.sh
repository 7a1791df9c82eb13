# Shared by the end-to-end tests that listen (source after lib.sh): a real PulseAudio server
# in the private runtime folder, whose null sink is recorded, and the tones that it plays.
for tool in sox; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done
pulse_tool="$(dirname "$WRITE_SETTINGS")/pulse_for_e2e"
[ -x "$pulse_tool" ] || fail "pulse_for_e2e is not built"
recording="$work/sink.raw"

# Starts the server and the recording; the server's process id in $pulse_pid.
start_sound_server() {
    "$pulse_tool" serve "$recording" >"$work/pulse.pid" 2>"$work/pulse.log" &
    pids="$pids $!"
    for _ in $(seq 300); do [ -s "$work/pulse.pid" ] && break; sleep 0.1; done
    [ -s "$work/pulse.pid" ] || { cat "$work/pulse.log" >&2; fail "the sound server did not start"; }
    pulse_pid=$(cat "$work/pulse.pid")
}

# make_tone <path> <seconds> <sox encoding options...>: a 440 Hz tone at half of full scale.
make_tone() {
    tone=$1 seconds=$2
    shift 2
    mkdir -p "$(dirname "$tone")"
    sox -n -r 48000 -c 1 "$@" "$tone" synth "$seconds" sine 440 vol 0.5 || fail "sox cannot write $tone"
}

# Waits until a sound has been heard and 0.7 s of silence followed it; its length in ms in
# $heard_ms.
wait_for_sound() {
    for _ in $(seq 300); do
        span=$("$pulse_tool" heard "$recording")
        if [ "$span" != silent ]; then
            recorded_ms=$(( $(stat -c %s "$recording") / 96 ))
            last=${span#* }
            if [ $((recorded_ms - last)) -ge 700 ]; then
                heard_ms=$((last - ${span% *}))
                return 0
            fi
        fi
        sleep 0.1
    done
    cat "$work/tarvemo.log" >&2
    fail "no sound was heard to its end"
}

# start_mail_and_sound <seconds> <sox encoding options...>: a POP3 account "anna" with one
# message (password in $password, port in $port), the sound server, and the user's tone of
# that length in $sound, in a folder and under a name with spaces and accents.
start_mail_and_sound() {
    start_account_with_message 'Pw9-sound-e2e' 'Camille <camille@exemple.org>' Concert
    start_sound_server
    sound="$work/mes sons/nouveau message été.wav"
    make_tone "$sound" "$@"
}

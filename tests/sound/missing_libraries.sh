#!/bin/sh
# A sound library taken away: the program's sound path (play_sounds) runs in a private mount
# namespace where the library's file reads as empty, as on a system without the package. Several
# sounds are asked for; the first one logs the loss once, at warning level, and every sound is
# still handled (silently). With both libraries there, no warning at all.
#   PLAY_SOUNDS=<play_sounds> TARVEMO_SOURCE_DIR=<source tree> sh missing_libraries.sh
set -eu

fail() { echo "FAIL: $*" >&2; exit 1; }

play_sounds=${PLAY_SOUNDS:?path of the play_sounds helper}
source_dir=${TARVEMO_SOURCE_DIR:?path of the source tree}
for tool in unshare mount ldconfig; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ "$(id -u)" = 0 ] || fail "a private mount namespace needs root"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# No sound may reach a real device: only the sound server's driver, and no server there.
export CANBERRA_DRIVER=pulse PULSE_SERVER="unix:$work/no-sound-server"

# Three copies of a plain 16-bit WAV, which is played as it is once read.
sounds=""
for name in premier deuxieme troisieme; do
    cp "$source_dir/resources/popup/Infobulle.wav" "$work/$name.wav"
    sounds="$sounds $work/$name.wav"
done

# The file the dynamic loader finds for a library name.
library_file() {
    file=$(ldconfig -p | awk -v name="$1" '$1 == name && /x86-64/ { print $NF; exit }')
    [ -n "$file" ] || fail "$1 is not installed"
    realpath "$file"
}

# library taken away | the one warning the first sound logs | what each sound logs
cases="libcanberra.so.0|no sound: the event-sound library libcanberra is missing|not played, no event-sound context:
libsndfile.so.1|no sound: the audio file library libsndfile is missing|not read, no audio file library:
-||played"

echo "$cases" | while IFS='|' read -r library warning each; do
    status=0
    hidden=/dev/null
    what="with both libraries"
    if [ "$library" != - ]; then
        hidden=$(library_file "$library")
        what="without $library"
    fi
    # The shell inside checks that the library really reads as empty before playing.
    unshare --mount --propagation private sh -c '
        if [ "$1" != /dev/null ]; then
            mount --bind /dev/null "$1" || exit 3
            [ ! -s "$1" ] || exit 3
        fi
        shift
        exec "$@"
    ' sh "$hidden" "$play_sounds" $sounds >"$work/log" 2>"$work/errors" || status=$?
    case "$status" in
        0) ;;
        3) fail "$library could not be taken away" ;;
        *) cat "$work/log" "$work/errors" >&2; fail "$what: play_sounds ended with ${status}" ;;
    esac
    warnings=$(grep -c '^warning ' "$work/log" || true)
    if [ -z "$warning" ]; then
        [ "$warnings" -eq 0 ] || { cat "$work/log" >&2; fail "$what: $warnings warnings"; }
    else
        [ "$warnings" -eq 1 ] || { cat "$work/log" >&2; fail "$what: $warnings warnings"; }
        head -n 1 "$work/log" | grep -qxF "warning $warning" \
            || { cat "$work/log" >&2; fail "$what: the first line is not the warning"; }
    fi
    for sound in $sounds; do
        grep -F "\"$sound\"" "$work/log" | grep -qF "debug $each" \
            || { cat "$work/log" >&2; fail "$what: $sound not handled as '$each'"; }
    done
    echo "$what: $warnings warning(s) for $(echo $sounds | wc -w) sounds"
done
echo PASS

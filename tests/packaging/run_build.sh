#!/bin/sh
# What ./run builds and installs: configured as ./run configures build/, the build holds the
# program and no test, benchmark or fuzz replay, and turning the tests on
# again in the same folder (as ./test does) brings them back. ./run's package list holds no
# package of the test list.
set -eu
fail() { echo "FAIL: $*" >&2; exit 1; }
source_dir=${TARVEMO_SOURCE_DIR:?path of the source tree}
for tool in cmake ninja; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

grep -q -- '-DBUILD_TESTING=OFF' "$source_dir/run" || fail "./run does not turn the tests off"
grep -q -- '-DBUILD_TESTING=ON' "$source_dir/test" || fail "./test does not turn the tests on"

configure() {
    cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" \
        >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "cmake $* failed"; }
    ninja -C "$work/build" -t targets all | sed 's/:.*//' >"$work/targets"
}

configure -DBUILD_TESTING=OFF
grep -qx tarvemo "$work/targets" || fail "./run's build lacks tarvemo"
grep -E '^(tests|bench)/' "$work/targets" && fail "./run's build holds tests or benchmarks"
echo "./run builds with $(ninja -C "$work/build" -t commands all | wc -l) commands"

configure -DBUILD_TESTING=ON
grep -qx 'tests/packaging/desktop_integration_tests' "$work/targets" \
    || fail "turning the tests on again did not bring them back"
echo "./test builds with $(ninja -C "$work/build" -t commands all | wc -l) commands"

list() { grep -v '^#' "$source_dir/scripts/$1" | sort; }
both=$(list packages.txt >"$work/run.txt"; list test-packages.txt >"$work/test.txt"; comm -12 "$work/run.txt" "$work/test.txt")
[ -z "$both" ] || fail "in both package lists: $both"
for test_only in googletest libgtest-dev dovecot-core valgrind xdotool imagemagick lintian; do
    grep -qx "$test_only" "$work/run.txt" && fail "./run would install $test_only"
done
echo PASS

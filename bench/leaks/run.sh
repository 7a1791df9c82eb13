#!/bin/sh
# Leaks, descriptors and memory over many checks of the POP3 client.
# Usage: bench/leaks/run.sh <build dir> [checks]
# 1. natively: descriptors and VmRSS after check 10 and after the last check;
# 2. under valgrind memcheck: no definite or indirect leak, no memory error.
set -eu
build=${1:?build dir}
checks=${2:-1000}
program="$build/bench/leaks/leak_check"
status=0
for mode in dovecot hostile; do
    echo "== $mode, natively"
    "$program" "$mode" "$checks" || status=1
    echo "== $mode, valgrind memcheck"
    valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect \
        --errors-for-leak-kinds=definite,indirect --error-exitcode=99 \
        --child-silent-after-fork=yes --num-callers=30 --suppressions="$(dirname "$0")/valgrind.supp" \
        "$program" "$mode" "$checks" 2>&1 | grep -E "checks|after check|ERROR SUMMARY|definitely|indirectly|possibly|still reachable|^==[0-9]+== ([A-Z][a-z]|   +(at|by) )" || true
done
exit $status

#!/bin/sh
# Fails when a tracked C++ file drifts from the project's .clang-format; names each file that does.
set -eu
top=$1
cd "$top"
files=$(git ls-files '*.cpp' '*.h')
[ -n "$files" ] || { echo "no tracked C++ files found under $top" >&2; exit 1; }
echo "$files" | xargs clang-format --dry-run --Werror
echo "$(echo "$files" | wc -l) files follow .clang-format"

#!/bin/sh
# Resident memory of a running process by mapping, summed per file (every segment of a library
# together) and per kind of anonymous memory, largest first after the whole process's:
#   bench/startup/mappings.sh <pid> [rows]
set -eu
pid=${1:?process id}
rows=${2:-15}
awk '
/^[0-9a-f]+-[0-9a-f]+ / {
    name = $6
    if (name == "") name = "[anonymous]"
    sub(/.*\//, "", name)
    next
}
/^Rss:/ { resident[name] += $2; total += $2 }
END {
    printf "%8d KiB  (whole process)\n", total
    for (name in resident) printf "%8d KiB  %s\n", resident[name], name
}' "/proc/$pid/smaps" | sort -rn | head -n "$((rows + 1))"

#!/usr/bin/env bash
# Times `lumivale iso FOLDER -o IMAGE` against copying the folder's files with
# `cp -r` to the same disk, alternating runs, and prints both medians and
# their ratio (ours / cp).
#
#   bench/discimage/iso_bench.sh FOLDER [LUMIVALE] [RUNS] [SCRATCH]
#
# FOLDER is a DVD-Video folder (VIDEO_TS or the folder holding it); LUMIVALE
# defaults to build/bin/lumivale, RUNS to 5, SCRATCH (where the copy and the
# image go) to /tmp. Both sides get the same treatment: before each run the
# page cache is dropped when /proc/sys/vm/drop_caches can be written (else
# the folder is read once so both start warm), and each timed command ends
# with `sync`, so the time counts the data reaching the disk.
set -euo pipefail

folder=${1:?usage: iso_bench.sh FOLDER [LUMIVALE] [RUNS] [SCRATCH]}
lumivale=${2:-build/bin/lumivale}
runs=${3:-5}
scratch=${4:-/tmp}
work=$(mktemp -d "$scratch/iso_bench.XXXXXX")
trap 'rm -rf "$work"; sync' EXIT

source "$(dirname "$0")/../common/cache_settle.sh"

now() { date +%s.%N; }

time_cp() {
    settle
    local t0 t1
    t0=$(now)
    cp -r "$folder" "$work/copy"
    sync
    t1=$(now)
    rm -rf "$work/copy"
    sync
    echo "$t1 - $t0" | bc
}

time_iso() {
    settle
    local t0 t1
    t0=$(now)
    "$lumivale" iso "$folder" -o "$work/image.iso" --yes > /dev/null 2>&1
    sync
    t1=$(now)
    rm -f "$work/image.iso"
    sync
    echo "$t1 - $t0" | bc
}


bytes=$(du -sb "$folder" | cut -f1)
echo "folder: $folder ($((bytes / 1048576)) MB), lumivale: $lumivale, runs: $runs, cache: $cache"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
cp_times=()
iso_times=()
for ((i = 0; i < runs; i++)); do
    # Alternate which side goes first.
    if ((i % 2 == 0)); then
        c=$(time_cp); s=$(time_iso)
    else
        s=$(time_iso); c=$(time_cp)
    fi
    cp_times+=("$c")
    iso_times+=("$s")
    printf 'run %d: cp+sync %.2f s, lumivale iso+sync %.2f s\n' "$((i + 1))" "$c" "$s"
done
cp_med=$(printf '%s\n' "${cp_times[@]}" | median)
iso_med=$(printf '%s\n' "${iso_times[@]}" | median)
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'median cp -r + sync:          %.2f s\n' "$cp_med"
printf 'median lumivale iso + sync:   %.2f s\n' "$iso_med"
printf 'ratio (lumivale / cp):        %.3f\n' "$(echo "$iso_med / $cp_med" | bc -l)"

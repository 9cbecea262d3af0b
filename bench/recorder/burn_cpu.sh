#!/usr/bin/env bash
# The processor time a burn costs: `lumivale burn FOLDER` on the simulated
# DVD-R recorder writing into /dev/null, unthrottled, timed with
# /usr/bin/time. Prints the median CPU seconds (user + system) per GB written
# and what that is in % of one core when the writer takes 22 MB/s (a 16x DVD
# recorder): CPU s/GB x 0.022 GB/s x 100. The reference is the least a burn
# must do: reading the same files with `cat > /dev/null` under the same cache
# treatment.
#
#   bench/recorder/burn_cpu.sh FOLDER [LUMIVALE] [RUNS]
#
# Before each run the page cache is dropped when /proc/sys/vm/drop_caches can
# be written (the folder is read from disk, as in a real burn); otherwise both
# sides read from memory.
set -euo pipefail

folder=${1:?usage: burn_cpu.sh FOLDER [LUMIVALE] [RUNS]}
lumivale=${2:-build/bin/lumivale}
runs=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/../common/cache_settle.sh"

# "user sys wall" of a command, its output to $work/out.
measure() {
    settle
    /usr/bin/time -f '%U %S %e' -o "$work/time" "$@" > "$work/out" 2>&1 || {
        cat "$work/out" >&2
        exit 1
    }
    cat "$work/time"
}


bytes=$(du -sb "$folder" | cut -f1)
gb=$(echo "$bytes / 1000000000" | bc -l)
echo "folder: $folder ($((bytes / 1000000)) MB), lumivale: $lumivale, runs: $runs, cache: $cache"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
burn_cpu=()
cat_cpu=()
for ((i = 0; i < runs; i++)); do
    read -r u s w < <(measure "$lumivale" burn "$folder" --device simulate:dvd-r:/dev/null)
    b=$(echo "($u + $s) / $gb" | bc -l)
    burn_cpu+=("$b")
    read -r cu cs cw < <(measure sh -c "find '$folder' -type f -exec cat {} + > /dev/null")
    c=$(echo "($cu + $cs) / $gb" | bc -l)
    cat_cpu+=("$c")
    printf 'run %d: burn user %s s sys %s s wall %s s (%.3f CPU s/GB); cat user %s s sys %s s wall %s s (%.3f CPU s/GB)\n' \
        "$((i + 1))" "$u" "$s" "$w" "$b" "$cu" "$cs" "$cw" "$c"
done
burn_med=$(printf '%s\n' "${burn_cpu[@]}" | median)
cat_med=$(printf '%s\n' "${cat_cpu[@]}" | median)
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'median burn CPU:   %.3f s/GB -> %.2f %% of one core at 22 MB/s\n' "$burn_med" "$(echo "$burn_med * 2.2" | bc -l)"
printf 'median cat CPU:    %.3f s/GB -> %.2f %% of one core at 22 MB/s\n' "$cat_med" "$(echo "$cat_med * 2.2" | bc -l)"
printf 'ratio (burn / cat): %.2f\n' "$(echo "$burn_med / $cat_med" | bc -l)"

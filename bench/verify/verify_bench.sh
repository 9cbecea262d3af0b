#!/usr/bin/env bash
# `lumivale verify` on a full single-layer DVD folder (about 4.4 GB: one real
# title copied into as many title sets as fill the disc, VIDEO_TS.IFO made by
# fix-toc) against reading the same files with `cat > /dev/null`, the least
# any check of every byte costs. Runs both `runs` times, alternating, and
# prints the median wall times and their ratio (verify / cat). With the page
# cache dropped before each run (root only) both read from the disk; otherwise
# both read from memory and the ratio shows the checker's own cost.
#
#   bench/verify/verify_bench.sh [path/to/lumivale] [runs] [gigabytes]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
lumivale="${1:-$here/../../build/bin/lumivale}"
runs="${2:-3}"
gigabytes="${3:-4.4}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One title of 60 s at a high rate, then copies of its title set.
ffmpeg -v error -y -f lavfi -i "testsrc2=size=720x480:rate=30000/1001" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 60 -c:v mpeg2video -b:v 8M -c:a ac3 "$work/clip.mpg"
"$lumivale" video "$work/clip.mpg" -o "$work/DVD" --yes 2>/dev/null
ts="$work/DVD/VIDEO_TS"
vob_bytes=$(stat -c %s "$ts/VTS_01_1.VOB")
sets=$(echo "$gigabytes * 1000000000 / $vob_bytes" | bc)
((sets > 99)) && sets=99
for ((n = 2; n <= sets; ++n)); do
  nn=$(printf %02d "$n")
  for f in "$ts"/VTS_01_*; do cp "$f" "$ts/$(basename "$f" | sed "s/^VTS_01_/VTS_${nn}_/")"; done
done
"$lumivale" fix-toc "$work/DVD" >/dev/null 2>&1
total=$(du -sb "$ts" | cut -f1)

cold=no
drop() { [ "$cold" = yes ] && { sync; echo 3 > /proc/sys/vm/drop_caches; } || true; }
if [ -w /proc/sys/vm/drop_caches ] && sync && echo 3 > /proc/sys/vm/drop_caches 2>/dev/null; then cold=yes; fi

now() { date +%s.%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ours=()
ref=()
for ((i = 0; i < runs; ++i)); do
  drop
  t0=$(now)
  cat "$ts"/* > /dev/null
  t1=$(now)
  drop
  t2=$(now)
  "$lumivale" verify "$work/DVD" > "$work/verify.txt" || { cat "$work/verify.txt"; exit 1; }
  t3=$(now)
  ref+=("$(echo "$t1 - $t0" | bc)")
  ours+=("$(echo "$t3 - $t2" | bc)")
done
o=$(printf '%s\n' "${ours[@]}" | median)
r=$(printf '%s\n' "${ref[@]}" | median)
echo "folder: $sets title sets, $((total / 1000000)) MB; page cache dropped before each run: $cold"
echo "verify: ${o} s (runs: ${ours[*]})"
echo "cat:    ${r} s (runs: ${ref[*]})"
echo "ratio verify / cat: $(echo "scale=3; $o / $r" | bc)"
tail -1 "$work/verify.txt"

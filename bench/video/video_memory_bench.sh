#!/usr/bin/env bash
# Peak resident memory of `lumivale video` over a short and a long source of
# the same kind, to show whether it grows with the length of the title (goal:
# at most 150 MB for two hours, and no growth with length). Sources are made
# with FFmpeg, cheap to make and to code:
#   coded  320x240 MPEG-4 Part 2 testsrc with MP3 sound: every picture is
#          decoded, scaled and coded again
#   ready  DVD-ready MPEG-2 (720x480, -target ntsc-dvd at -q:v 31) with AC-3
#          sound, which the build may take over without coding it again
# For each it prints the peak resident set (/usr/bin/time -v) and the wall
# time of each length, and the growth from the short to the long one.
#
#   bench/video/video_memory_bench.sh [lumivale] [short minutes] [long minutes] [kinds] [source dir]
# Defaults: build/bin/lumivale, 10, 120, "coded ready", a temporary folder
# (a source dir keeps the made sources between calls; the long ones take
# minutes to make).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
lumivale="${1:-$here/../../build/bin/lumivale}"
short="${2:-10}"
long="${3:-120}"
kinds="${4:-coded ready}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sources="${5:-$work}"
mkdir -p "$sources"

make_source() {
  local kind="$1" minutes="$2" f
  local seconds=$((minutes * 60))
  case "$kind" in
  coded)
    f="$sources/coded_${minutes}m.avi"
    [[ -s $f ]] || ffmpeg -v error -y -f lavfi -i "testsrc=size=320x240:rate=30000/1001" \
      -f lavfi -i "sine=frequency=440:sample_rate=44100" -t "$seconds" -c:v mpeg4 -q:v 31 -g 300 \
      -c:a libmp3lame -b:a 32k -ac 1 "$f" ;;
  ready)
    f="$sources/ready_${minutes}m.mpg"
    [[ -s $f ]] || ffmpeg -v error -y -f lavfi -i "testsrc=size=720x480:rate=30000/1001" \
      -f lavfi -i "sine=frequency=440:sample_rate=48000" -t "$seconds" -target ntsc-dvd -q:v 31 \
      -b:a 192k "$f" ;;
  esac
  echo "$f"
}

# Peak resident kilobytes and wall seconds of one build.
measure() {
  local src="$1" log="$work/time.log" t0 t1
  rm -rf "$work/out"
  t0=$(date +%s.%N)
  /usr/bin/time -v "$lumivale" video "$src" -o "$work/out" --yes >/dev/null 2>"$log"
  t1=$(date +%s.%N)
  local kb
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$log")
  echo "$kb $(echo "$t1 - $t0" | bc)"
}

printf '%-6s %9s %9s %10s %10s %9s %9s\n' kind "short MB" "long MB" "growth MB" "short s" "long s" load
for kind in $kinds; do
  s="$(make_source "$kind" "$short")"
  l="$(make_source "$kind" "$long")"
  load="$(cut -d' ' -f1 /proc/loadavg)"
  read -r skb ssec < <(measure "$s")
  read -r lkb lsec < <(measure "$l")
  awk -v k="$kind" -v s="$skb" -v l="$lkb" -v ss="$ssec" -v ls="$lsec" -v load="$load" \
    'BEGIN { printf "%-6s %9.1f %9.1f %10.1f %10.1f %9.1f %9s\n", k, s / 1024, l / 1024, (l - s) / 1024, ss, ls, load }'
done
echo "sources: $short min against $long min; peak resident set of lumivale video (/usr/bin/time -v)"

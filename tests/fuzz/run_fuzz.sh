#!/usr/bin/env bash
# Runs every fuzz target in BIN for SECONDS each, two at a time, from a copy
# of its seed corpus (the tree's corpus is never changed). Fails when any
# target finds a crash, a leak, undefined behaviour, a time-out or runaway
# memory; the finding is left in OUT/<target>/ for replay:
#   BIN/<target> OUT/<target>/crash-...
# usage: run_fuzz.sh BIN SECONDS [OUT] [TARGET...]
set -uo pipefail
bin="$1"; seconds="$2"; out="${3:-$(mktemp -d)}"; shift $(( $# < 3 ? $# : 3 ))
here="$(cd "$(dirname "$0")" && pwd)"
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for t in "$bin"/*_fuzz; do targets+=("$(basename "$t")"); done
fi
if [ "${#targets[@]}" -eq 0 ]; then
  echo "no fuzz targets in $bin" >&2
  exit 1
fi

run_one() {
  local t="$1" dir="$out/$1"
  mkdir -p "$dir/corpus"
  cp "$here/corpus/$t/"* "$dir/corpus/" 2>/dev/null || true
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$bin/$t" "$dir/corpus" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 \
      -artifact_prefix="$dir/" -print_final_stats=1 >"$dir/log" 2>&1
  local rc=$?
  local runs; runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$')"
  local cov; cov="$(grep -o 'cov: [0-9]*' "$dir/log" | tail -1)"
  if [ "$rc" -eq 0 ]; then
    echo "$t: clean, ${runs:-?} runs in ${seconds} s, ${cov:-cov: ?}, corpus $(ls "$dir/corpus" | wc -l)"
  else
    echo "$t: FINDING (exit $rc), see $dir/log"
    grep -m3 -E 'ERROR|runtime error|SUMMARY' "$dir/log" | sed 's/^/    /'
  fi
  return "$rc"
}

jobs="$(nproc 2>/dev/null || echo 2)"
status=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "$jobs" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit "$status"

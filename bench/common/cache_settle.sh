# Sourced by the disk benchmarks: defines `settle`, run before each timed
# command so that every side starts alike, and sets `cache` to say how.
# With root, the page cache is dropped (every side reads from the disk);
# otherwise the folder in $folder is read once (every side reads from memory).
# Also defines `median` (of numbers on stdin, one a line).
if (sync; echo 3 > /proc/sys/vm/drop_caches) 2>/dev/null; then
    cache="cold (page cache dropped before each run)"
    settle() { sync; echo 3 > /proc/sys/vm/drop_caches; }
else
    cache="warm (folder read once before each run)"
    settle() { sync; find "$folder" -type f -exec cat {} + > /dev/null; }
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

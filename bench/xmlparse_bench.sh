#!/usr/bin/env bash
# Times the XML reader (LoadFromFile + Parse) on a generated SZV-M-like report next to
# `xmllint --noout` on the same file, and on a document nested 1,000,000 levels deep.
#
#   bench/xmlparse_bench.sh [BUILD_DIR] [SIZE_MB] [RUNS]
#
# BUILD_DIR defaults to build/bench (configured here as Release); SIZE_MB to 100; RUNS to 3.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build/bench}
size=${2:-100}
runs=${3:-3}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARVELLO_BUILD_APP=OFF \
    -DTARVELLO_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target xmlparse_bench >/dev/null
bench=$build/bench/xmlparse_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== machine: $(nproc) cores, $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== generated report"
"$bench" generate "$work/report.xml" "$size"
echo "== tarvello XML reader: LoadFromFile + Parse"
/usr/bin/time -f "  peak memory %M KB" "$bench" parse "$work/report.xml" "$runs"
echo "== xmllint --noout (libxml2 $(xmllint --version 2>&1 | sed -n 's/.*libxml version //p'))"
bytes=$(stat -c %s "$work/report.xml")
for run in $(seq "$runs"); do
  /usr/bin/time -o "$work/time" -f "%e %M" xmllint --noout "$work/report.xml"
  read -r seconds memory <"$work/time"
  awk -v r="$run" -v s="$seconds" -v m="$memory" -v b="$bytes" \
    'BEGIN { printf "run %d: %.2f s, %.0f MB/s, peak memory %d KB\n", r, s, b / 1048576 / s, m }'
done

echo "== 1,000,000 levels deep"
"$bench" deep "$work/deep.xml" 1000000
/usr/bin/time -f "  peak memory %M KB" "$bench" parse "$work/deep.xml" 1
echo "== xmllint --noout on the deep document (libxml2 stops at its depth limit)"
/usr/bin/time -f "  %e s" xmllint --noout "$work/deep.xml" 2>&1 | grep -v '^ *\^\?$' | cut -c1-120 | head -3 || true

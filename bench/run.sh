#!/usr/bin/env bash
# Times tarvello-cli in its four protocol forms on generated folders of N persons a month, split
# among three insurers (each with 12 monthly SZV-M files and 4 quarterly RSV-1 files; one writes
# its files indented with CR LF, one with LF, one all on one line), and in its short forms on a
# year folder of 2017 (12 SZV-M files and 4 РСВ calculations of N persons; rows "N-rsv"), and in
# all forms on one insurer's year written densely (one person a line, LF; rows "N-dense"), next to
# three baselines on the same files: reading them (cat > /dev/null), parsing them (xmllint
# --noout) and a bare DOM load with pugixml. Prints wall time, CPU time, the system's share of
# the wall time, minor page faults (fresh memory touched, 4 KB each), peak memory, MB/s and the
# ratios to each baseline. Rows "N-page": one insurer's year of N persons a month (make_folder.py
# --persons N --months 12), its short page with the extra checks ("short-html-x", the page's size
# in "out MB") and headless Chromium rendering that page into a screenshot ("chromium", at most
# ten minutes; a page it could not render is named on stderr).
#
#   bench/run.sh [--quick] [--sizes "25000 50000 100000"] [--runs N] [--build DIR] [--data DIR]
#                [--cli PATH] [--kinds "persons rsv dense psv page"]
#
# --quick     folders of 2,000 and 4,000 persons, one run each (a minute or so)
# --sizes     persons per month (default 25000 50000 100000)
# --kinds     the rows to time (default all; "page" needs chromium, else it is left out)
# --runs      rounds over all sizes and commands; the fastest run counts (default 3, quick 1)
# --build     build folder, configured here as Release (default build/bench)
# --data      where the generated folders go (default <build>/bench-data); kept between runs
# --cli       time this tarvello-cli instead of the one built here (to compare two versions)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$src/build/bench
data=
sizes="25000 50000 100000"
runs=3
cli=
kinds="persons rsv dense psv page"
while [ $# -gt 0 ]; do
  case $1 in
    --quick) sizes="2000 4000"; runs=1 ;;
    --sizes) sizes=$2; shift ;;
    --runs) runs=$2; shift ;;
    --build) build=$2; shift ;;
    --data) data=$2; shift ;;
    --cli) cli=$2; shift ;;
    --kinds) kinds=$2; shift ;;
    -h|--help) sed -n '2,25p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
data=${data:-$build/bench-data}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARVELLO_BUILD_APP=OFF \
    -DTARVELLO_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target tarvello-cli >/dev/null
cli=${cli:-$build/tarvello-cli}
pugi=
if cmake --build "$build" -j2 --target pugixml_load >/dev/null 2>&1; then
  pugi=$build/bench/pugixml_load
else
  echo "pugixml not found (Debian: libpugixml-dev): its column stays empty" >&2
fi
command -v xmllint >/dev/null || { echo "xmllint missing (Debian: libxml2-utils)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time missing (Debian: time)" >&2; exit 1; }

# want <kind>: the rows of this kind are timed.
want() { [[ " $kinds " == *" $1 "* ]]; }
if want page && ! command -v chromium >/dev/null; then
  echo "chromium missing (Debian: chromium): the page rows are left out" >&2
  kinds=${kinds//page/}
fi

mkdir -p "$data"
out=$data/out
mkdir -p "$out"
raw=$data/runs.txt
results=$data/results.txt
: >"$raw"

# One timed run: "persons bytes name wall-seconds peak-KB cpu-seconds sys-seconds minor-faults
# output-bytes" into $raw.
measure() {
  local n=$1 bytes=$2 name=$3
  shift 3
  rm -f "$out/protocol"
  /usr/bin/time -o "$data/time" -f "%e %M %U %S %R" "$@" >/dev/null 2>&1 || {
    echo "failed: $*" >&2
    exit 1
  }
  read -r s m u k f <"$data/time"
  echo "$n $bytes $name $s $m $(awk -v u="$u" -v k="$k" 'BEGIN { printf "%.2f", u + k }') $k $f" \
    "$(stat -c %s "$out/protocol" 2>/dev/null || true)" >>"$raw"
}

echo "machine: $(nproc) cores, $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "tarvello-cli: $cli; fastest of $runs run(s)"
# make_folder <folder> <arguments of bench/make_folder.py>: generates the folder unless it holds
# what these arguments and this generator make already.
make_folder() {
  local folder=$1
  shift
  local stamp
  stamp="$* $(md5sum <"$src/bench/make_folder.py" | cut -c1-12)"
  if [ "$(cat "$folder/.stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "generating $folder ..." >&2
    python3 "$src/bench/make_folder.py" "$@" "$folder"
    echo "$stamp" >"$folder/.stamp"
  fi
}
for n in $sizes; do
  want persons && make_folder "$data/persons-$n" --persons "$(((n + 2) / 3))" --months 12 \
    --insurers 3 --layout mixed --rsv-initial 4 --seed 1
  want rsv && make_folder "$data/rsv2017-$n" --persons "$n" --months 12 --insurers 1 \
    --year 2017 --rsv-initial 0 --rsv2017 4 --seed 1
  want dense && make_folder "$data/dense-$n" --persons "$n" --months 12 --insurers 1 \
    --layout dense --rsv-initial 4 --seed 1
  want psv && make_folder "$data/psv-$n" --persons "$n" --months 12 --insurers 1 --psv \
    --year 2026 --rsv-initial 0 --rsv2017 4 --seed 1
  want page && make_folder "$data/page-$n" --persons "$n" --months 12 --seed 1
done
# Rounds over all sizes and commands, so that a machine whose speed drifts during the run
# (other guests on the host) slows every size alike and the scaling ratios stay fair.
# bench_folder <row name> <folder> <form>...: the baselines and tarvello-cli in each form given
# (short, full) and both formats, on one folder.
bench_folder() {
  local row=$1 folder=$2
  shift 2
  local files=("$folder"/*.xml)
  local bytes
  bytes=$(cat "${files[@]}" | wc -c)
  cat "${files[@]}" >/dev/null # into the page cache before anything is timed
  measure "$row" "$bytes" cat cat "${files[@]}"
  measure "$row" "$bytes" xmllint xmllint --noout "${files[@]}"
  [ -z "$pugi" ] || measure "$row" "$bytes" pugixml "$pugi" "${files[@]}"
  local form format
  for form in "$@"; do
    for format in html excel; do
      measure "$row" "$bytes" "$form-$format" \
        "$cli" --form "$form" --format "$format" --output "$out/protocol" "$folder"
    done
  done
}
# bench_page <row name> <folder>: the short page with the extra checks, then headless Chromium
# laying it out and painting it into a screenshot, given ten minutes.
bench_page() {
  local row=$1 folder=$2
  local files=("$folder"/*.xml)
  local bytes
  bytes=$(cat "${files[@]}" | wc -c)
  measure "$row" "$bytes" short-html-x \
    "$cli" --extra-checks --format html --output "$out/protocol" "$folder"
  mv "$out/protocol" "$out/page.html"
  rm -rf "$data/chromium-profile" "$out/page.png"
  measure "$row" "$bytes" chromium timeout 600 chromium --headless --no-sandbox --disable-gpu \
    --disable-quic --no-first-run --disable-background-networking --disable-component-update \
    --disable-sync --user-data-dir="$data/chromium-profile" --window-size=1280,1024 \
    --screenshot="$out/page.png" "file://$out/page.html"
  [ -s "$out/page.png" ] || echo "$row: chromium rendered no screenshot of the page" >&2
  rm -f "$out/page.html" "$out/page.png"
}
for round in $(seq "$runs"); do
  for n in $sizes; do
    want persons && bench_folder "$n" "$data/persons-$n" short full
    # The year folder with calculations of contributions: only the short form compares them.
    want rsv && bench_folder "$n-rsv" "$data/rsv2017-$n" short
    # One insurer's year written densely: one person a line, no indentation, LF.
    want dense && bench_folder "$n-dense" "$data/dense-$n" short full
    # A year of today's reports: eight ПСВ and four РСВ, compared in the short form.
    want psv && bench_folder "$n-psv" "$data/psv-$n" short
    # The page an accountant opens: a year of one insurer with the extra checks.
    want page && bench_page "$n-page" "$data/page-$n"
  done
  echo "round $round of $runs done, load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
done
rm -f "$out/protocol"
# The fastest run of each command and size (with its CPU time, system time and page faults); the
# peak memory of all runs.
awk '
  { key = $1 SUBSEP $2 SUBSEP $3
    if (!(key in wall)) order[++count] = key
    if (!(key in wall) || $4 < wall[key]) { wall[key] = $4; cpu[key] = $6; sys[key] = $7; pf[key] = $8 }
    if ($5 > mem[key]) mem[key] = $5
    outb[key] = $9 }
  END { for (i = 1; i <= count; ++i) { split(order[i], k, SUBSEP); o = order[i]
          print k[1], k[2], k[3], wall[o], mem[o], cpu[o], sys[o], pf[o], outb[o] } }
' "$raw" >"$results"
echo "after the run: load $(cut -d' ' -f1-3 /proc/loadavg)"

awk '
  { n = $1; key = n SUBSEP $3; bytes[n] = $2; sec[key] = $4; mem[key] = $5; cpu[key] = $6
    sys[key] = $7; pf[key] = $8; outb[key] = $9
    if (!(n in seen)) { seen[n] = 1; order[++count] = n }
    if (!($3 in cmdseen)) { cmdseen[$3] = 1; cmds[++ncmd] = $3 } }
  function ratio(a, b) { return (b > 0) ? sprintf("%7.2f", a / b) : "      -" }
  function kind(row) { sub(/^[0-9]+/, "", row); return row }
  END {
    printf "\n%-9s %-12s %7s %7s %6s %8s %8s %7s %8s %7s %7s %7s %7s\n", "persons", "command",
      "wall s", "cpu s", "sys %", "faults", "peak MB", "MB/s", "peak/in", "x cat", "x xmll",
      "x pugi", "out MB"
    for (i = 1; i <= count; ++i) {
      n = order[i]; mb = bytes[n] / 1048576
      printf "%-9s input: %.1f MB\n", n, mb
      for (c = 1; c <= ncmd; ++c) {
        key = n SUBSEP cmds[c]; if (!(key in sec)) continue
        s = sec[key]
        printf "%-9s %-12s %7.2f %7.2f %6.1f %8d %8.1f %7.1f %8.2f %s %s %s %7s\n", "", cmds[c], s,
          cpu[key], (s > 0 ? 100 * sys[key] / s : 0), pf[key], mem[key] / 1024,
          (s > 0 ? mb / s : 0), mem[key] * 1024 / bytes[n],
          ratio(s, sec[n SUBSEP "cat"]), ratio(s, sec[n SUBSEP "xmllint"]),
          ratio(s, sec[n SUBSEP "pugixml"]),
          (outb[key] != "" ? sprintf("%.1f", outb[key] / 1048576) : "")
      }
    }
    if (count > 1) {
      printf "\nwall time ratio from one folder to the next, twice the persons (target: at most 2.2)\n"
      for (c = 1; c <= ncmd; ++c) {
        line = ""
        for (i = 2; i <= count; ++i) {
          # The previous folder of the same kind (the part of its name after the size).
          for (j = i - 1; j >= 1 && kind(order[j]) != kind(order[i]); --j) {}
          if (j < 1) continue
          a = order[j]; b = order[i]
          ka = a SUBSEP cmds[c]; kb = b SUBSEP cmds[c]
          if ((ka in sec) && (kb in sec) && sec[ka] > 0)
            line = line sprintf("  %s->%s: %.2f", a, b, sec[kb] / sec[ka])
        }
        if (line != "") printf "%-12s%s\n", cmds[c], line
      }
    }
  }' "$results"

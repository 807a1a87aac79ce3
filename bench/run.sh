#!/usr/bin/env bash
# The benchmark: sorbek's own search and check of a seeded corpus of CAS images, set side by side
# with readers that do nothing but read the same files, in one hyperfine run each, so that every
# target is a ratio measured at one time on one machine. It is no test: it takes several minutes
# and wants a quiet machine.
#
# - warm: every file in the page cache; sorbek against the floor reader (one file after the other),
#   `sum -s` and `cksum`; and, without a target, against the floor reader that opens each file as
#   sorbek does, only once it is known to be a regular file (`--listing-safe`);
# - cold (as root): the page cache dropped before every run; sorbek against the floor reader,
#   `cksum`, the parallel floor reader (threads that read the same files in any order: the limit)
#   and the sorbek before read-ahead;
# - half cold (as root): every other file dropped from the cache; sorbek against the sorbek before
#   read-ahead;
# - scaling: time per image over 1,000, 20,000 and 100,000 images, and peak memory;
# - windows (needs MinGW-w64 and Wine, else it is skipped with the reason): the release sorbek.exe,
#   cross-built, against a floor reader of Windows' own wide-character calls, over 5,000 images,
#   both run under Wine with one wineserver kept running; warm, and (as root) cold. Wine's start of
#   each program is in both times; the ratio is also given with an empty folder's run taken out;
# - archives: 800 zip archives, each holding one deflated 720 KiB FAT12 floppy image with 3 to 6
#   CAS images of random data, warm; `sorbek -l '*.zip/*.dsk/*.cas'` against a reader that
#   inflates every member whole and tests its CRC-32 in one process (bench/inflate_reader.py) and
#   against `unzip -tqq '*.zip'`, and sorbek's peak memory. A sorbek that lists none of the images
#   (one that does not search inside archives) is said to, and the leg's targets count as missed.
#
# At the end, a chart of each leg's median time, sorbek's beside its floor's, is drawn with gnuplot
# as an SVG: build-bench/benchmark.svg, or CHART. The medians are in benchmark.dat beside it.
#
#   bench/run.sh                       # everything
#   RUNS=10 LARGE=0 bench/run.sh       # fewer warm runs, no run over 100,000 images
#   BASELINE=<commit> bench/run.sh     # another sorbek to hold the cold runs against
#   WINDOWS=only bench/run.sh          # only the Windows leg
#   WINDOWS=0 bench/run.sh             # no Windows leg
#   WINDOWS_IMAGES=1000 bench/run.sh   # another corpus size for the Windows leg
#   ARCHIVES=only bench/run.sh         # only the archives leg (with WINDOWS=only: those two)
#   ARCHIVES=0 bench/run.sh            # no archives leg
#   ARCHIVES_COUNT=50 bench/run.sh     # fewer archives, for a quick trial
#   CHART=docs/benchmark.svg bench/run.sh   # the chart elsewhere (its .dat beside it)
set -euo pipefail
# A chart path given relative to the folder the script was started in.
chart=${CHART:-}
[ -z "$chart" ] || chart=$(realpath -m -- "$chart")
cd "$(dirname "$0")/.."
root=$PWD

RUNS=${RUNS:-20}
COLD_RUNS=${COLD_RUNS:-5}
TINY=${TINY:-1000}
SMALL=${SMALL:-20000}
LARGE=${LARGE:-100000}
SEED=${SEED:-20081117}
THREADS=${THREADS:-16}
# The last commit before the read-ahead stage: "today's sorbek" for the cold and half-cold runs.
BASELINE=${BASELINE:-66467e4}
WINDOWS=${WINDOWS:-1}
WINDOWS_IMAGES=${WINDOWS_IMAGES:-5000}
ARCHIVES=${ARCHIVES:-1}
ARCHIVES_COUNT=${ARCHIVES_COUNT:-800}
export LC_ALL=C

for leg in WINDOWS ARCHIVES; do
  case ${!leg} in
    0 | 1 | only) ;;
    *) echo "bench: $leg is 1 (with the other legs), only or 0, not ${!leg}" >&2; exit 2 ;;
  esac
done
# A leg set to "only" runs alone, or with the other one so set.
only=false
if [ "$WINDOWS" = only ] || [ "$ARCHIVES" = only ]; then
  only=true
  [ "$WINDOWS" = only ] || WINDOWS=0
  [ "$ARCHIVES" = only ] || ARCHIVES=0
fi

tools=(hyperfine /usr/bin/time cmake)
[ "$ARCHIVES" = 0 ] || tools+=(python3 unzip)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || {
    echo "bench: needs $tool (Debian and Ubuntu: scripts/install-packages.sh build bench)" >&2
    exit 2
  }
done

build=$root/build-bench
echo "== building the release tools and the benchmark helpers in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTVC_BUILD_TESTS=OFF -DTVC_BUILD_BENCH=ON \
  >/dev/null
cmake --build "$build" -j2 >/dev/null
sorbek=$build/src/sorbek
floor=$build/bench/floor_reader
drop_pages=$build/bench/drop_pages
[ -n "$chart" ] || chart=$build/benchmark.svg
chart_data=${chart%.svg}.dat

work=$(mktemp -d "${TMPDIR:-/tmp}/sorbek-bench.XXXXXX")
# The Windows leg's wineserver, once started, is stopped on every way out.
stop_wine=""
trap 'eval "$stop_wine"; rm -rf "$work"' EXIT

# The sorbek of BASELINE, built from the repository's history; empty when there is none.
baseline=""
if [ "$only" = true ]; then
  :  # only the Windows or the archives leg: the sorbek of another commit is not run
elif git -C "$root" cat-file -e "$BASELINE^{commit}" 2>/dev/null; then
  echo "== building the sorbek of $BASELINE (before read-ahead)"
  mkdir -p "$work/baseline"
  git -C "$root" archive "$BASELINE" | tar -x -C "$work/baseline"
  cmake -S "$work/baseline" -B "$work/baseline/build" -DCMAKE_BUILD_TYPE=Release \
    -DTVC_BUILD_TESTS=OFF >/dev/null
  cmake --build "$work/baseline/build" -j2 --target sorbek >/dev/null
  baseline=$work/baseline/build/src/sorbek
else
  echo "== no commit $BASELINE here: the runs against the sorbek before read-ahead are skipped"
fi

# Dropping the page cache needs root; without it the cold runs are skipped.
can_drop=false
if [ "$(id -u)" -eq 0 ] && sync && echo 3 >/proc/sys/vm/drop_caches 2>/dev/null; then
  can_drop=true
fi

# make_corpus DIR COUNT: the seeded images, read once so that the warm runs find them in the cache.
make_corpus() {
  mkdir -p "$1"
  "$build/bench/make_corpus" "$1" "$2" "$SEED"
  find "$1" -name '*.CAS' -exec cat {} + >/dev/null
}

# median CSV NAME: the median wall time of one command in hyperfine's CSV export, in seconds.
median() { awk -F, -v name="$2" '$1 == name { print $4 }' "$1"; }

# peak_kib DIR PREPARE ARGS...: sorbek's peak resident memory in KiB for one run in DIR, after the
# shell command PREPARE.
peak_kib() {
  local dir=$1 prepare=$2
  shift 2
  (cd "$dir" && sh -c "$prepare" && /usr/bin/time -v "$sorbek" "$@" 2>&1 >/dev/null) |
    awk -F': ' '/Maximum resident set size/ { print $2 }'
}

# check_rows DIR COUNT: sorbek lists every image, so the run measured the whole check.
check_rows() {
  local rows
  rows=$(cd "$1" && "$sorbek" '*.CAS' | grep -c '^File: ')
  [ "$rows" -eq "$2" ] || { echo "bench: sorbek listed $rows of $2 images" >&2; exit 1; }
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
micro_per_image() { awk -v t="$1" -v n="$2" 'BEGIN { printf "%.2f", t * 1e6 / n }'; }
# verdict VALUE OP LIMIT: "met" or "MISSED".
verdict() { awk -v v="$1" -v l="$3" -v op="$2" \
  'BEGIN { ok = (op == "<=") ? v <= l : (op == ">=") ? v >= l : v < l; print ok ? "met" : "MISSED" }'; }
status=0
targets=0
# target LABEL VALUE OP LIMIT: prints the measure and its verdict; a miss fails the benchmark.
target() {
  local v
  v=$(verdict "$2" "$3" "$4")
  printf '  %-40s %6s (target %s %s: %s)\n' "$1" "$2" "$3" "$4" "$v"
  targets=$((targets + 1))
  [ "$v" = met ] || status=1
}
# unmeasured LABEL OP LIMIT WHY: a target that the run could not measure. It counts as missed:
# nothing shows it met.
unmeasured() {
  printf '  %-40s %6s (target %s %s: MISSED, %s)\n' "$1" - "$2" "$3" "$4"
  targets=$((targets + 1))
  status=1
}

machine="$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores,"
machine+=" $(uname -sr), $(date -u +%Y-%m-%d)"
echo "== machine: $machine"

# The chart's data, a line a leg, written as the legs run: the leg, what sorbek is held against
# there, and the two median times in seconds. The scaling leg holds sorbek against itself, so it
# has no line.
legs=$work/legs.dat
echo '# leg, held against, median of sorbek (s), median of what it is held against (s)' >"$legs"
# record LEG AGAINST SORBEK FLOOR: a leg's line of the chart.
record() { printf '"%s" "%s" %.4f %.4f\n' "$1" "$2" "$3" "$4" >>"$legs"; }

# draw_chart: the legs' medians as grouped bars, sorbek's beside its floor's, each group named by
# its leg, its floor and sorbek's time over the floor's. The legs' times lie far apart (a warm run
# against a cold one, or one under Wine), so every bar carries its own figure.
draw_chart() {
  local groups
  groups=$(grep -vc '^#' "$legs" || true)
  echo
  if [ "$groups" -eq 0 ]; then
    echo "== no chart: no leg measured sorbek against a floor"
    return 0
  fi
  mkdir -p "$(dirname "$chart")"
  cp "$legs" "$chart_data"
  if ! command -v gnuplot >/dev/null; then
    echo "== no chart drawn: needs gnuplot (Debian and Ubuntu: scripts/install-packages.sh bench);" \
      "the medians are in $chart_data"
    return 0
  fi
  # Two bars to a group, with a gap of one bar's width: the bars stand 1/6 either side of the
  # group's middle.
  gnuplot <<EOF
set terminal svg size 1000,560 dynamic font "sans,13" background "white"
set output "$chart"
set title "sorbek against each leg's floor, median wall time\n$machine" noenhanced
set ylabel "seconds"
set yrange [0:*]
set xrange [-0.6:$groups - 0.4]
set offsets 0, 0, graph 0.1, 0
set grid ytics
set key top left
set bmargin 5
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set xtics nomirror noenhanced font ",11"
plot "$chart_data" using 3:xtic(sprintf("%s\n(%s)\nratio %.2f", strcol(1), strcol(2), \$3 / \$4)) \
       title "sorbek" lc rgb "#2a6fb0", \
     "" using 4 title "what the leg holds it against (named below)" lc rgb "#a0a0a0", \
     "" using (\$0 - 1.0 / 6):3:(sprintf("%.3f", \$3)) with labels font ",10" offset 0, 0.6 \
       notitle, \
     "" using (\$0 + 1.0 / 6):4:(sprintf("%.3f", \$4)) with labels font ",10" offset 0, 0.6 \
       notitle
EOF
  echo "== chart of the legs: $chart (the medians: $chart_data)"
}

# The end of every run: the chart, and the verdict over the targets measured.
finish() {
  draw_chart
  echo
  if [ "$targets" -eq 0 ]; then
    echo "no target measured"
  elif [ "$status" -eq 0 ]; then
    echo "all targets met"
  else
    echo "a target was missed"
  fi
  exit "$status"
}

# windows_path PATH: the name under which Wine's programs see a file of the Linux side.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The Windows leg. Wine takes some tens of milliseconds to start a program, and that start is in
# every time of this leg. One wineserver kept running, with its own prefix and its services
# started beforehand, makes the start the same for sorbek.exe and for the floor reader; the empty
# folder's runs measure it.
windows_leg() {
  local wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver missing=""
  # Debian puts the 64-bit loader beside its wineserver, off PATH.
  [ -x "$wine" ] || wine=$(command -v wine64 || command -v wine || true)
  [ -x "$wineserver" ] || wineserver=$(command -v wineserver || true)
  [ -n "$wine" ] || missing+=" wine64"
  [ -n "$wineserver" ] || missing+=" wineserver"
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=" x86_64-w64-mingw32-g++-posix"
  if [ -n "$missing" ]; then
    echo
    echo "== Windows leg skipped: no$missing here (Debian and Ubuntu: g++-mingw-w64-x86-64, wine" \
      "and wine64, which scripts/install-packages.sh test installs)"
    return 0
  fi

  local wbuild=$root/build-bench-windows
  echo
  echo "== building the release sorbek.exe and the Windows floor reader in $wbuild"
  cmake -S . -B "$wbuild" "-DCMAKE_TOOLCHAIN_FILE=$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTVC_BUILD_TESTS=OFF -DTVC_BUILD_BENCH=ON >/dev/null
  cmake --build "$wbuild" -j2 --target sorbek floor_reader_win >/dev/null
  local sorbek_exe=$wbuild/src/sorbek.exe floor_exe=$wbuild/bench/floor_reader_win.exe

  export WINEPREFIX=$wbuild/wine-prefix WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installers: neither is needed
  mkdir -p "$WINEPREFIX"
  "$wineserver" -k 2>/dev/null || true
  stop_wine="'$wineserver' -k 2>/dev/null || true"
  "$wineserver" -p
  [ -f "$WINEPREFIX/system.reg" ] || echo "== making the Wine prefix $WINEPREFIX (once)"
  "$wine" wineboot --init >"$wbuild/wineboot.log" 2>&1

  local corpus=$work/windows empty=$work/windows-empty
  echo "== writing $WINDOWS_IMAGES images (seed $SEED) for the Windows leg"
  make_corpus "$corpus" "$WINDOWS_IMAGES"
  mkdir -p "$empty"
  local pattern empty_pattern
  pattern=$(windows_path "$corpus")'\*.CAS'
  empty_pattern=$(windows_path "$empty")'\*.CAS'
  # Both programs read every image, and sorbek.exe lists every one.
  local rows floor_count
  rows=$("$wine" "$sorbek_exe" "$pattern" | grep -c '^File: ' || true)
  floor_count=$("$wine" "$floor_exe" "$pattern" | tr -d '\r')
  if [ "$rows" -ne "$WINDOWS_IMAGES" ] || [ "${floor_count%% *}" -ne "$WINDOWS_IMAGES" ]; then
    echo "bench: under Wine sorbek.exe listed $rows and the floor reader read $floor_count" \
      "of $WINDOWS_IMAGES images" >&2
    exit 1
  fi

  # The report goes to a file, as a collector keeps it; the floor reader's count too.
  local commands=(
    -n sorbek.exe "'$wine' '$sorbek_exe' '$pattern' >'$work/windows-report.txt'"
    -n floor "'$wine' '$floor_exe' '$pattern' >'$work/windows-floor.txt'"
    -n "sorbek.exe empty" "'$wine' '$sorbek_exe' '$empty_pattern' >'$work/windows-report.txt'"
    -n "floor empty" "'$wine' '$floor_exe' '$empty_pattern' >'$work/windows-floor.txt'")
  echo "== Windows, warm: timing $WINDOWS_IMAGES images in the page cache under Wine," \
    "$RUNS runs each"
  hyperfine --style basic --warmup 3 --runs "$RUNS" --export-csv "$work/windows-warm.csv" \
    "${commands[@]}" >/dev/null
  windows_report "$work/windows-warm.csv" warm 1.3

  if [ "$can_drop" = true ]; then
    # The images leave the page cache, and so does Wine; an empty folder's run of each program
    # then brings Wine's own files back, so that only the images are read from the disk.
    local prepare="sync; echo 3 > /proc/sys/vm/drop_caches;"
    prepare+=" '$wine' '$sorbek_exe' '$empty_pattern' >/dev/null;"
    prepare+=" '$wine' '$floor_exe' '$empty_pattern' >/dev/null"
    echo
    echo "== Windows, cold: timing $WINDOWS_IMAGES images under Wine, the images dropped from" \
      "the page cache before each of $COLD_RUNS runs"
    hyperfine --style basic --runs "$COLD_RUNS" --prepare "$prepare" \
      --export-csv "$work/windows-cold.csv" "${commands[@]:0:6}" >/dev/null
    # The empty folder's runs are taken from the warm leg: nothing of them is on the disk.
    awk -F, '$1 ~ / empty$/' "$work/windows-warm.csv" >>"$work/windows-cold.csv"
    windows_report "$work/windows-cold.csv" cold 1.25
  else
    echo
    echo "== Windows, cold: skipped, dropping the page cache needs root"
  fi
}

# windows_report CSV LEG LIMIT: the times of a Windows leg, and its target.
windows_report() {
  local t_sorbek t_floor t0_sorbek t0_floor
  t_sorbek=$(median "$1" sorbek.exe)
  t_floor=$(median "$1" floor)
  t0_sorbek=$(median "$1" "sorbek.exe empty")
  t0_floor=$(median "$1" "floor empty")
  local net_sorbek net_floor
  net_sorbek=$(awk -v a="$t_sorbek" -v b="$t0_sorbek" 'BEGIN { print a - b }')
  net_floor=$(awk -v a="$t_floor" -v b="$t0_floor" 'BEGIN { print a - b }')
  echo
  echo "Windows, $2, under Wine, median wall time, $WINDOWS_IMAGES images"
  echo "(each time holds Wine's start of the program, which the empty folder's run measures):"
  printf '  %-14s %8.4f s  empty folder %7.4f s  %7s us/image without it\n' \
    sorbek.exe "$t_sorbek" "$t0_sorbek" "$(micro_per_image "$net_sorbek" "$WINDOWS_IMAGES")" \
    floor "$t_floor" "$t0_floor" "$(micro_per_image "$net_floor" "$WINDOWS_IMAGES")"
  target "sorbek.exe / floor (Wine's start in)" "$(ratio "$t_sorbek" "$t_floor")" "<=" "$3"
  echo "  sorbek.exe / floor, Wine's start taken out: $(ratio "$net_sorbek" "$net_floor")"
  record "Windows, $2" "floor (Wine)" "$t_sorbek" "$t_floor"
}

# The archives leg: a collection as the web sites hand it out, each disk image zipped on its own.
# sorbek has to inflate every disk image to find the tape images on it, so its floor is a reader
# that does that much and no more, in one process as sorbek is: it inflates each member whole and
# tests its CRC-32. unzip -t does the same in C, one archive after the other.
archives_leg() {
  local corpus=$work/archives pattern='*.zip/*.dsk/*.cas' python images
  # The interpreter itself, not a launcher in front of it (pyenv's shims are shell scripts), whose
  # start would be timed with the reader.
  python=$(python3 -c 'import sys; print(sys.executable)')
  echo
  echo "== writing $ARCHIVES_COUNT zipped 720 KiB disk images (seed $SEED) for the archives leg"
  mkdir -p "$corpus"
  images=$("$build/bench/make_corpus" --disks "$corpus" "$ARCHIVES_COUNT" "$SEED")
  "$python" "$root/bench/zip_disks.py" "$corpus"
  cat "$corpus"/*.zip >/dev/null
  echo "   $images CAS images, $(du -sm --apparent-size "$corpus" | cut -f1) MB of archives"

  # The reader and unzip read every archive and find it sound; sorbek lists every image on the
  # disks, or, when it does not search inside archives, none.
  local read rows
  read=$(cd "$corpus" && "$python" "$root/bench/inflate_reader.py" '*.zip')
  if [ "$read" != "$ARCHIVES_COUNT archives, $ARCHIVES_COUNT members" ]; then
    echo "bench: of $ARCHIVES_COUNT archives the inflating reader read $read" >&2
    exit 1
  fi
  (cd "$corpus" && unzip -tqq '*.zip' >/dev/null) ||
    { echo "bench: unzip -t finds the benchmark's archives damaged" >&2; exit 1; }
  rows=$(cd "$corpus" && { "$sorbek" -l "$pattern" | grep -c '^File: .* Raw CRC: ' || true; })
  if [ "$rows" -ne 0 ] && [ "$rows" -ne "$images" ]; then
    echo "bench: sorbek listed $rows of the $images images inside the archives" >&2
    exit 1
  fi

  echo "== archives, warm: timing $ARCHIVES_COUNT archives in the page cache, $RUNS runs each"
  # No shell between hyperfine and the programs: a sorbek that finds nothing takes less time than
  # hyperfine can take a shell's start out of.
  (cd "$corpus" && hyperfine --style basic -N --warmup 3 --runs "$RUNS" \
    --export-csv "$work/archives.csv" \
    -n "sorbek -l" "'$sorbek' -l '$pattern'" \
    -n "inflating reader" "'$python' '$root/bench/inflate_reader.py' '*.zip'" \
    -n "unzip -tqq" "unzip -tqq '*.zip'" >/dev/null)
  local t_sorbek t_reader t_unzip peak
  t_sorbek=$(median "$work/archives.csv" "sorbek -l")
  t_reader=$(median "$work/archives.csv" "inflating reader")
  t_unzip=$(median "$work/archives.csv" "unzip -tqq")
  peak=$(peak_kib "$corpus" true -l "$pattern")
  echo
  echo "archives, warm, median wall time, $ARCHIVES_COUNT archives holding $images images:"
  printf '  %-18s %8.4f s  %6s us/image\n' \
    "sorbek -l" "$t_sorbek" "$(micro_per_image "$t_sorbek" "$images")" \
    "inflating reader" "$t_reader" "$(micro_per_image "$t_reader" "$images")" \
    "unzip -tqq" "$t_unzip" "$(micro_per_image "$t_unzip" "$images")"
  if [ "$rows" -eq 0 ]; then
    # Its time is that of a search that found nothing: no figure of this leg holds for sorbek.
    local why="sorbek listed no image"
    echo "  sorbek listed none of the $images images inside the archives: it does not search ZIP"
    echo "  archives and disk images, so its time above is of a search that found nothing, and the"
    echo "  leg is left out of the chart."
    unmeasured "sorbek / inflating reader" "<=" 1.25 "$why"
    unmeasured "sorbek / unzip -tqq" "<" 1 "$why"
    unmeasured "sorbek peak memory, KiB" "<=" 32768 "$why"
    return 0
  fi
  target "sorbek / inflating reader" "$(ratio "$t_sorbek" "$t_reader")" "<=" 1.25
  target "sorbek / unzip -tqq" "$(ratio "$t_sorbek" "$t_unzip")" "<" 1
  target "sorbek peak memory, KiB" "$peak" "<=" 32768
  record archives "inflating reader" "$t_sorbek" "$t_reader"
}

if [ "$only" = true ]; then
  if [ "$ARCHIVES" = only ]; then
    archives_leg
  fi
  if [ "$WINDOWS" = only ]; then
    windows_leg
  fi
  finish
fi

small=$work/small
echo "== writing $SMALL images (seed $SEED)"
make_corpus "$small" "$SMALL"
echo "   $(du -sm --apparent-size "$small" | cut -f1) MB of images"
check_rows "$small" "$SMALL"
if [ -n "$baseline" ]; then
  cmp <(cd "$small" && "$sorbek" -l '*.CAS') <(cd "$small" && "$baseline" -l '*.CAS') ||
    { echo "bench: the reports of sorbek and of the sorbek of $BASELINE differ" >&2; exit 1; }
fi

echo "== warm: timing $SMALL images in the page cache, $RUNS runs each"
(cd "$small" && hyperfine --style basic --warmup 3 --runs "$RUNS" --export-csv "$work/warm.csv" \
  -n sorbek "'$sorbek' '*.CAS'" \
  -n "sorbek -l" "'$sorbek' -l '*.CAS'" \
  -n floor "'$floor' *.CAS" \
  -n "listing-safe floor" "'$floor' --listing-safe *.CAS" \
  -n "sum -s" "sum -s *.CAS >/dev/null" \
  -n cksum "cksum *.CAS >/dev/null" >/dev/null)
t_sorbek=$(median "$work/warm.csv" sorbek)
t_long=$(median "$work/warm.csv" "sorbek -l")
t_floor=$(median "$work/warm.csv" floor)
t_safe=$(median "$work/warm.csv" "listing-safe floor")
t_sum=$(median "$work/warm.csv" "sum -s")
t_cksum=$(median "$work/warm.csv" cksum)
peak_small=$(peak_kib "$small" true '*.CAS')
echo
echo "warm, median wall time, $SMALL images:"
printf '  %-14s %8.4f s  %6s us/image\n' \
  "sorbek" "$t_sorbek" "$(micro_per_image "$t_sorbek" "$SMALL")" \
  "sorbek -l" "$t_long" "$(micro_per_image "$t_long" "$SMALL")" \
  "floor" "$t_floor" "$(micro_per_image "$t_floor" "$SMALL")" \
  "listing-safe" "$t_safe" "$(micro_per_image "$t_safe" "$SMALL")" \
  "sum -s" "$t_sum" "$(micro_per_image "$t_sum" "$SMALL")" \
  "cksum" "$t_cksum" "$(micro_per_image "$t_cksum" "$SMALL")"
target "sorbek / floor" "$(ratio "$t_sorbek" "$t_floor")" "<=" 1.25
record warm "floor reader" "$t_sorbek" "$t_floor"
# No target: what opening only what was listed costs any checker, and sorbek beside such a one.
echo "  listing-safe floor / floor: $(ratio "$t_safe" "$t_floor")"
echo "  sorbek / listing-safe floor: $(ratio "$t_sorbek" "$t_safe")"
record warm "listing-safe floor" "$t_sorbek" "$t_safe"
target "sorbek / sum -s" "$(ratio "$t_sorbek" "$t_sum")" "<" 1
target "sorbek / cksum" "$(ratio "$t_sorbek" "$t_cksum")" "<" 1
echo "  sorbek peak memory: $peak_small KiB"

if [ "$can_drop" = true ]; then
  drop_all='sync; echo 3 > /proc/sys/vm/drop_caches'
  echo
  echo "== cold: timing $SMALL images, the page cache dropped before each of $COLD_RUNS runs"
  commands=(-n sorbek "'$sorbek' '*.CAS'"
    -n floor "'$floor' *.CAS"
    -n "parallel floor" "'$floor' -j $THREADS *.CAS"
    -n cksum "cksum *.CAS >/dev/null")
  [ -n "$baseline" ] && commands+=(-n "sorbek before" "'$baseline' '*.CAS'")
  (cd "$small" && hyperfine --style basic --runs "$COLD_RUNS" --prepare "$drop_all" \
    --export-csv "$work/cold.csv" "${commands[@]}" >/dev/null)
  c_sorbek=$(median "$work/cold.csv" sorbek)
  c_floor=$(median "$work/cold.csv" floor)
  c_parallel=$(median "$work/cold.csv" "parallel floor")
  c_cksum=$(median "$work/cold.csv" cksum)
  peak_cold=$(peak_kib "$small" "$drop_all" '*.CAS')
  echo
  echo "cold, median wall time, $SMALL images:"
  printf '  %-14s %8.4f s\n' sorbek "$c_sorbek" floor "$c_floor" "parallel floor" "$c_parallel" \
    cksum "$c_cksum"
  [ -n "$baseline" ] && printf '  %-14s %8.4f s\n' "sorbek before" \
    "$(median "$work/cold.csv" "sorbek before")"
  target "sorbek / parallel floor" "$(ratio "$c_sorbek" "$c_parallel")" "<=" 1.2
  record cold "parallel floor" "$c_sorbek" "$c_parallel"
  target "floor / sorbek (times faster)" "$(ratio "$c_floor" "$c_sorbek")" ">=" 3
  echo "  sorbek peak memory: $peak_cold KiB"

  if [ -n "$baseline" ]; then
    half="cat *.CAS >/dev/null; '$drop_pages' -2 *.CAS"
    echo
    echo "== half cold: every other image dropped from the page cache before each run"
    (cd "$small" && hyperfine --style basic --runs "$COLD_RUNS" --prepare "$half" \
      --export-csv "$work/half.csv" \
      -n sorbek "'$sorbek' '*.CAS'" \
      -n "sorbek before" "'$baseline' '*.CAS'" >/dev/null)
    h_sorbek=$(median "$work/half.csv" sorbek)
    h_before=$(median "$work/half.csv" "sorbek before")
    echo
    echo "half cold, median wall time, $SMALL images:"
    printf '  %-14s %8.4f s\n' sorbek "$h_sorbek" "sorbek before" "$h_before"
    target "sorbek / sorbek before" "$(ratio "$h_sorbek" "$h_before")" "<=" 1
    record "half cold" "sorbek before" "$h_sorbek" "$h_before"
  fi
else
  echo
  echo "== cold and half-cold runs skipped: dropping the page cache needs root"
fi

# per_image DIR COUNT RUNS: sorbek's median wall time per image in microseconds, warm: the time
# over DIR less the time of the same command over an empty directory, which is the start of a
# process and no image's.
empty=$work/empty
mkdir -p "$empty"
per_image() {
  local dir
  for dir in "$1" "$empty"; do
    (cd "$dir" && hyperfine --style basic -N --warmup 2 --runs "$3" \
      --export-csv "$work/scale-$(basename "$dir").csv" -n sorbek "$sorbek '*.CAS'" >/dev/null)
  done
  awk -v t="$(median "$work/scale-$(basename "$1").csv" sorbek)" \
    -v t0="$(median "$work/scale-empty.csv" sorbek)" \
    -v n="$2" 'BEGIN { printf "%.2f", (t - t0) * 1e6 / n }'
}

echo
echo "== scaling: time per image, warm (the start of the process taken out)"
sizes=("$TINY" "$SMALL")
[ "$LARGE" -gt 0 ] && sizes+=("$LARGE")
per_image_times=()
for count in "${sizes[@]}"; do
  corpus=$work/scale-$count
  if [ "$count" -eq "$SMALL" ]; then
    mv "$small" "$corpus"
    find "$corpus" -name '*.CAS' -exec cat {} + >/dev/null  # the cold runs dropped it
  else
    make_corpus "$corpus" "$count"
    check_rows "$corpus" "$count"
  fi
  runs=$RUNS
  [ "$count" -gt "$SMALL" ] && runs=$(((RUNS + 1) / 2))
  per_image_times+=("$(per_image "$corpus" "$count" "$runs")")
  printf '  %8s images: %6s us\n' "$count" "${per_image_times[-1]}"
  if [ "$count" -eq "$LARGE" ]; then
    peak_large=$(peak_kib "$corpus" true '*.CAS')
  fi
  rm -rf "$corpus"
done
slowest=$(printf '%s\n' "${per_image_times[@]}" | sort -g | tail -n 1)
fastest=$(printf '%s\n' "${per_image_times[@]}" | sort -g | head -n 1)
target "slowest / fastest time per image" "$(ratio "$slowest" "$fastest")" "<=" 1.3
if [ "$LARGE" -gt 0 ]; then
  target "peak memory at $LARGE images, KiB" "$peak_large" "<=" 16384
fi

if [ "$ARCHIVES" = 1 ]; then
  archives_leg
fi
if [ "$WINDOWS" = 1 ]; then
  windows_leg
fi

finish

#!/usr/bin/env bash
# The folder scan against its bars, on a generated tree of about 200,000 files in about
# 10,000 folders (half of the names match "*.txt" in some case):
#   quorvel-cli scan           <= 1.1 x a minimal C opendir/readdir walk; ahead of find -iname
#   "添加目录" in the window    <= 1.5 x that walk (offscreen, list shown), the list painting
#   按钮3 during a search       the search ends within 0.1 s of the press
#   appending 1,000,000 entries with the event pump after each: linear
# Best of QUORVEL_BENCH_ROUNDS (default 7) rounds that alternate the commands, warm page cache;
# then the same cold, where this machine lets us drop the page cache.
# Needs QUORVEL_BUILD, a Release build directory with the window.
set -euo pipefail

build="${QUORVEL_BUILD:?set QUORVEL_BUILD to a Release build directory}"
cli="$build/bin/quorvel-cli"
walker="$build/bench/scan_walk_c"
window="$build/bench/window_scan_bench"
for tool in "$cli" "$walker" "$window"; do
  [ -x "$tool" ] || { echo "missing $tool: build $build first" >&2; exit 1; }
done
rounds="${QUORVEL_BENCH_ROUNDS:-7}"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

work="$(mktemp -d "${QUORVEL_BENCH_TMP:-$build}/bench-scan.XXXXXX")"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"

echo "-- the tree"
# 22 x 21 x 21 leaf folders under 22 + 462 inner ones; 20 files in each folder.
mkdir -p "$tree"
( cd "$tree" && mkdir -p d{00..21}/e{00..20}/f{00..20} )
( cd "$tree" && find . -type d ) | while read -r d; do
  printf "$d/track%02d.txt\n" 0 1 2 3 4 5 6 7 8
  printf "$d/lyric%02d.lrc\n" 0 1 2 3 4
  printf "$d/song%02d.mp3\n" 0 1 2 3
  printf '%s\n' "$d/NOTE.TXT" "$d/readme"
done | (cd "$tree" && xargs -d '\n' touch)
folders=$(find "$tree" -type d | wc -l)
files=$(find "$tree" -type f | wc -l)
echo "$files files in $folders folders"

echo "-- the same findings"
"$walker" .txt "$tree" | sort > "$work/c.txt"
find "$tree" -iname '*.txt' | sort > "$work/find.txt"
"$cli" scan -- "$tree" > "$work/cli-order.txt"
sort "$work/cli-order.txt" > "$work/cli.txt"
cmp -s "$work/c.txt" "$work/find.txt" && cmp -s "$work/c.txt" "$work/cli.txt" ||
  { echo "the walkers disagree" >&2; exit 1; }
window_count=$("$window" add-folder "$tree" | awk '{print $3}')
[ "$window_count" = "$(wc -l < "$work/c.txt")" ] || { echo "the window found $window_count" >&2; exit 1; }
echo "$(wc -l < "$work/c.txt") matching files, the same in all four"

best() { awk -v a="$1" -v b="$2" 'BEGIN {print (a == "" || b < a) ? b : a}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
verdict() { awk -v r="$1" -v bar="$2" 'BEGIN {print (r <= bar) ? "ok" : "MISSED"}'; }

cold=0
if sync && echo 3 > /proc/sys/vm/drop_caches 2>/dev/null; then cold=1; fi
settle() { if [ "$1" = cold ]; then sync; echo 3 > /proc/sys/vm/drop_caches; fi; }

# Wall and processor seconds (user + system) of one command, its output thrown away.
TIMEFORMAT='%3R %3U %3S'
timed() { { time "$@" > /dev/null; } 2>&1 | awk '{printf "%.3f %.3f", $1, $2 + $3}'; }

# One series: for each command the best wall time and the best processor time of the rounds,
# the commands alternating within a round. The processor times show the cost apart from the
# waits of a shared machine.
series() {
  local mode=$1 cw="" cp="" fw="" fp="" qw="" qp="" ww="" wp="" r
  for _ in $(seq "$rounds"); do
    settle "$mode"; r=($(timed "$walker" .txt "$tree")); cw=$(best "$cw" "${r[0]}"); cp=$(best "$cp" "${r[1]}")
    settle "$mode"; r=($(timed find "$tree" -iname '*.txt')); fw=$(best "$fw" "${r[0]}"); fp=$(best "$fp" "${r[1]}")
    settle "$mode"; r=($(timed "$cli" scan -- "$tree")); qw=$(best "$qw" "${r[0]}"); qp=$(best "$qp" "${r[1]}")
    settle "$mode"; r=($("$window" add-folder "$tree")); ww=$(best "$ww" "${r[0]}"); wp=$(best "$wp" "${r[1]}")
    echo "   C ${cw} s, find ${fw} s, cli ${qw} s, window ${r[0]} s (${r[*]:2})"
  done
  echo
  echo "== scan figures, $mode cache, best of $rounds: wall s (processor s)      bar"
  printf '%-62s %s\n' \
    "minimal C walk: ${cw} (${cp})" "(reference)" \
    "find -iname: ${fw} (${fp}) = $(ratio "$fw" "$cw") x C ($(ratio "$fp" "$cp"))" "(peer)" \
    "quorvel-cli scan: ${qw} (${qp}) = $(ratio "$qw" "$cw") x C ($(ratio "$qp" "$cp"))" \
    "<= 1.1 x C: $(verdict "$(ratio "$qw" "$cw")" 1.1); ahead of find: $(verdict "$qw" "$fw")" \
    "window add-folder: ${ww} (${wp}) = $(ratio "$ww" "$cw") x C ($(ratio "$wp" "$cp"))" \
    "<= 1.5 x C: $(verdict "$(ratio "$ww" "$cw")" 1.5)"
}

echo "-- warm cache"
series warm
if [ "$cold" = 1 ]; then
  echo "-- cold cache"
  series cold
else
  echo "-- cold cache: the page cache cannot be dropped here"
fi

echo "-- cancelling a search of the volume / with 按钮3"
worst=0
for ms in 150 300 450 600 750; do
  out=$("$window" cancel / "$ms") || { echo "   $out"; continue; }
  echo "   pressed after $ms ms: $out"
  worst=$(awk -v a="$worst" -v b="${out%% *}" 'BEGIN {print (b > a) ? b : a}')
done
echo "longest cancel: $worst s  (<= 0.1 s: $(verdict "$worst" 0.1))"

echo "-- appending entries one by one with the window shown, the pump after each"
for n in 250000 500000 1000000; do
  echo "   $("$window" append "$n")"
done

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
window_count=$("$window" add-folder "$tree" | awk '{print $2}')
[ "$window_count" = "$(wc -l < "$work/c.txt")" ] || { echo "the window found $window_count" >&2; exit 1; }
echo "$(wc -l < "$work/c.txt") matching files, the same in all four"

now() { echo "$EPOCHREALTIME"; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN {printf "%.4f", b - a}'; }
best() { awk -v a="$1" -v b="$2" 'BEGIN {print (a == "" || b < a) ? b : a}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
verdict() { awk -v r="$1" -v bar="$2" 'BEGIN {print (r <= bar) ? "ok" : "MISSED"}'; }

cold=0
if sync && echo 3 > /proc/sys/vm/drop_caches 2>/dev/null; then cold=1; fi
settle() { if [ "$1" = cold ]; then sync; echo 3 > /proc/sys/vm/drop_caches; fi; }

# One series: best of the rounds for each command, the commands alternating within a round.
series() {
  local mode=$1 c="" f="" q="" w="" t s
  for _ in $(seq "$rounds"); do
    settle "$mode"; t=$(now); "$walker" .txt "$tree" > /dev/null; s=$(since "$t"); c=$(best "$c" "$s")
    settle "$mode"; t=$(now); find "$tree" -iname '*.txt' > /dev/null; s=$(since "$t"); f=$(best "$f" "$s")
    settle "$mode"; t=$(now); "$cli" scan -- "$tree" > /dev/null; s=$(since "$t"); q=$(best "$q" "$s")
    settle "$mode"; s=$("$window" add-folder "$tree"); echo "   window: $s"; w=$(best "$w" "${s%% *}")
  done
  echo
  echo "== scan figures, $mode cache, best of $rounds                       bar"
  printf '%-52s %s\n' \
    "minimal C walk: ${c} s" "(reference)" \
    "find -iname: ${f} s = $(ratio "$f" "$c") x C" "(peer)" \
    "quorvel-cli scan: ${q} s = $(ratio "$q" "$c") x C" "<= 1.1 x C: $(verdict "$(ratio "$q" "$c")" 1.1); ahead of find: $(verdict "$q" "$f")" \
    "window add-folder: ${w} s = $(ratio "$w" "$c") x C" "<= 1.5 x C: $(verdict "$(ratio "$w" "$c")" 1.5)"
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

#!/usr/bin/env bash
# Copy, move and drop missing against their references, each ratio from the same run:
#   copy of one 1 GiB file               <= 1.1 x cp --reflink=never
#   move of 10,000 small files, one volume <= 1.5 x one mv of them
#   drop missing over 1,000,000 entries  <= 1.3 x a C loop that stats the same paths
# Best of at least five alternating runs (hyperfine runs each command's runs in a row, so the
# pairs are alternated here by hand). Needs QUORVEL_BUILD (a Release build directory) and
# about 2.5 GiB free under QUORVEL_BENCH_TMP (default: the build directory).
set -euo pipefail
build="${QUORVEL_BUILD:?set QUORVEL_BUILD to a Release build directory}"
driver="$build/bench/transfer_driver"
statloop="$build/bench/stat_loop"
for tool in "$driver" "$statloop"; do
  [ -x "$tool" ] || { echo "missing $tool: build $build first" >&2; exit 1; }
done
work="$(mktemp -d "${QUORVEL_BENCH_TMP:-$build}/bench-transfer.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
rounds=7

now() { date +%s.%N; }
# Times a command in seconds (wall clock) after a sync, output discarded.
timed() { sync; local t0; t0=$(now); "$@" >/dev/null; awk -v a="$(now)" -v b="$t0" 'BEGIN {printf "%.4f", a - b}'; }
min() { printf '%s\n' "$@" | sort -g | head -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
verdict() { awk -v r="$1" -v bar="$2" 'BEGIN {print (r <= bar) ? "ok" : "MISSED"}'; }

echo "-- copy of one 1 GiB file"
head -c 1G /dev/urandom > big
cat big >/dev/null
mkdir out
cp_times=(); q_times=()
for _ in $(seq $rounds); do
  rm -f out/big; cp_times+=("$(timed cp --reflink=never big out/big)")
  rm -f out/big; q_times+=("$(timed "$driver" copy out big)")
done
cmp -s big out/big || { echo "the copy differs" >&2; exit 1; }
rm -f out/big
cp_best=$(min "${cp_times[@]}"); q_best=$(min "${q_times[@]}"); r_copy=$(ratio "$q_best" "$cp_best")

echo "-- move of 10,000 small files on one volume"
mkdir small dest
(cd small && for i in $(seq -w 1 10000); do printf 'file %s\n' "$i" > "f$i.txt"; done)
names=$(cd small && ls)
mv_times=(); qm_times=()
back() { (cd dest && mv -- * ../small/); }
for _ in $(seq $rounds); do
  mv_times+=("$(timed sh -c 'mv small/* dest/')"); back
  qm_times+=("$(cd small && timed "$driver" move ../dest $names)"); back
done
mv_best=$(min "${mv_times[@]}"); qm_best=$(min "${qm_times[@]}"); r_move=$(ratio "$qm_best" "$mv_best")

echo "-- drop missing over 1,000,000 entries"
mkdir tree
for d in $(seq 1 1000); do mkdir "tree/d$d"; (cd "tree/d$d" && touch $(seq -f 'f%g.txt' 1 100)); done
# Every existing path five times and as many missing ones, folder by folder.
for d in $(seq 1 1000); do
  for f in $(seq 1 100); do
    p="$work/tree/d$d/f$f.txt"
    printf '%s\n%s\n%s\n%s\n%s\n' "$p" "$p" "$p" "$p" "$p"
    printf '%s\n%s\n%s\n%s\n%s\n' "$p.a" "$p.b" "$p.c" "$p.d" "$p.e"
  done
done > list
c_times=(); d_times=()
for _ in $(seq $rounds); do
  c_times+=("$(timed "$statloop" list)")
  d_times+=("$(timed "$driver" dropmissing list)")
done
[ "$("$driver" dropmissing list)" = "$("$statloop" list)" ] || { echo "drop missing kept another number" >&2; exit 1; }
c_best=$(min "${c_times[@]}"); d_best=$(min "${d_times[@]}"); r_drop=$(ratio "$d_best" "$c_best")

echo
echo "== copy, move, drop missing (best of $rounds alternating runs)"
printf '%-58s %-14s %s\n' \
  "copy 1 GiB: ${q_best}s vs cp --reflink=never ${cp_best}s" "= ${r_copy} x" "<= 1.1 x: $(verdict "$r_copy" 1.1)" \
  "move 10,000 files: ${qm_best}s vs mv ${mv_best}s" "= ${r_move} x" "<= 1.5 x: $(verdict "$r_move" 1.5)" \
  "drop missing 1M: ${d_best}s vs stat loop ${c_best}s" "= ${r_drop} x" "<= 1.3 x: $(verdict "$r_drop" 1.3)"

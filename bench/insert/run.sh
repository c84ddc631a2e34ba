#!/usr/bin/env bash
# Batch insertion against its bars, each ratio measured in the same run as its reference:
#   front insertion into a 1 GiB file   <= 1.3 x cp of that file; peak memory <= 64 MiB
#   end insertion into the 1 GiB file   the cost of appending to an empty file
#   front insertion into 10,000 x 4 KiB <= 2 x a minimal C in-place program (sed -i beside)
# Needs QUORVEL_BUILD (a Release build directory) and about 3 GiB free under
# QUORVEL_BENCH_TMP (default: the build directory). Warm page cache, a sync before each run;
# the ratios use the medians of the runs.
set -euo pipefail

build="${QUORVEL_BUILD:?set QUORVEL_BUILD to a Release build directory}"
cli="$build/bin/quorvel-cli"
minc="$build/bench/insert_min_c"
probe="$build/bench/insert_chunk_probe"
for tool in "$cli" "$minc" "$probe"; do
  [ -x "$tool" ] || { echo "missing $tool: build $build first" >&2; exit 1; }
done

work="$(mktemp -d "${QUORVEL_BENCH_TMP:-$build}/bench-insert.XXXXXX")"
trap 'rm -rf "$work"' EXIT
free_kb=$(df -Pk "$work" | awk 'NR == 2 {print $4}')
[ "$free_kb" -gt $((3 * 1024 * 1024)) ] || { echo "need 3 GiB free in $work" >&2; exit 1; }
cd "$work"

text="quorvel_bench_text_"  # no blanks: some commands run without a shell

median() { awk -F, -v name="$2" '$1 == name {print $4}' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
verdict() { awk -v r="$1" -v bar="$2" 'BEGIN {print (r <= bar) ? "ok" : "MISSED"}'; }
secs() { awk -v s="$1" 'BEGIN {printf "%.3f s", s}'; }

echo "-- a 1 GiB file"
head -c 1G <(yes 'quorvel benchmark line, ordinary text') > big
cat big > /dev/null

echo "-- chunk sizes: one front insertion each"
"$probe" big 256K 1M 4M 16M 64M

echo "-- front insertion into 1 GiB"
hyperfine --style basic --warmup 1 --runs 5 --export-csv front.csv \
  --prepare 'rm -f copy; sync' -n cp "cp big copy" \
  --prepare 'sync' -n quorvel "$cli insert --text $text big"
sync
peak_kb=$(/usr/bin/time -f %M "$cli" insert --text "$text" big 2>&1 >/dev/null | tail -n 1)
[ "$(head -c ${#text} big)" = "$text" ] || { echo "big does not start with the text" >&2; exit 1; }
rm -f copy

echo "-- end insertion into 1 GiB"
: > empty
hyperfine --style basic -N --warmup 5 --runs 100 --export-csv end.csv \
  -n 'append to empty' "$cli insert --end --text $text empty" \
  -n 'end of 1 GiB' "$cli insert --end --text $text big"

echo "-- front insertion into 10,000 files of 4 KiB"
mkdir small
head -c $((4096 * 10000)) big | (cd small && split -b 4096 -a 4 - f)
cd small
names=$(ls | tr '\n' ' ')
hyperfine --style basic -N --warmup 2 --runs 10 --prepare sync --export-csv ../small.csv \
  -n 'minimal C' "$minc $text $names" \
  -n quorvel "$cli insert --text $text $names" \
  -n 'sed -i' "sed -i 1s/^/$text/ $names"
cd ..

cp_s=$(median front.csv cp); q_s=$(median front.csv quorvel)
r_front=$(ratio "$q_s" "$cp_s")
e_empty=$(median end.csv 'append to empty'); e_big=$(median end.csv 'end of 1 GiB')
r_end=$(ratio "$e_big" "$e_empty")
c_s=$(median small.csv 'minimal C'); qs_s=$(median small.csv quorvel); sed_s=$(median small.csv 'sed -i')
r_small=$(ratio "$qs_s" "$c_s"); r_sed=$(ratio "$sed_s" "$c_s")
peak_mib=$(awk -v k="$peak_kb" 'BEGIN {printf "%.1f", k / 1024}')

echo
echo "== insertion figures (medians)                        bar"
printf '%-44s %-22s %s\n' \
  "front 1 GiB: $(secs "$q_s") vs cp $(secs "$cp_s")" "= ${r_front} x cp" "<= 1.3 x cp: $(verdict "$r_front" 1.3)" \
  "front 1 GiB peak memory: ${peak_mib} MiB" "" "<= 64 MiB: $(verdict "$peak_mib" 64)" \
  "end 1 GiB: $(secs "$e_big") vs empty $(secs "$e_empty")" "= ${r_end} x empty" "same cost (<= 1.2 x): $(verdict "$r_end" 1.2)" \
  "10,000 x 4 KiB: $(secs "$qs_s") vs C $(secs "$c_s")" "= ${r_small} x C" "<= 2 x C: $(verdict "$r_small" 2)" \
  "10,000 x 4 KiB: sed -i $(secs "$sed_s")" "= ${r_sed} x C" "(peer, for comparison)"

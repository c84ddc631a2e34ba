#!/usr/bin/env bash
# Batch insertion against its bars, each ratio from runs of the command and its reference
# taken in turn (A B A B ...), best of each, in one go:
#   front insertion into a 1 GiB file   <= 1.0 x cp --reflink=never of it; peak memory <= 64 MiB
#   end insertion into the 1 GiB file   as cheap as appending to an empty file (<= 1.2 x)
#   front insertion into 10,000 x 4 KiB <= 2 x a minimal C in-place program (sed -i beside)
#   the same, half GBK/CRLF and half UTF-8/LF files, the text fitted to each
#                                       <= 2 x the minimal C program given the fitted bytes
#   judging a 4 KiB file's encoding and line break (GBK, UTF-8, ASCII) <= 2 us each
# Then what forcing every journal and file write to the disk (fdatasync) would cost.
# Prints every figure and names each missed bar (MISSED); a missed bar does not stop the
# others, and the script ends with status 1 when any was missed.
# Needs QUORVEL_BUILD (a Release build directory) and about 3 GiB free under
# QUORVEL_BENCH_TMP (default: the build directory). Warm page cache, a sync before each run.
# QUORVEL_BENCH_RUNS sets the runs of each command (default 5, at least 5).
set -euo pipefail
. "$(dirname "$0")/../support/timing.sh"

build="${QUORVEL_BUILD:?set QUORVEL_BUILD to a Release build directory}"
cli="$build/bin/quorvel-cli"
minc="$build/bench/insert_min_c"
probe="$build/bench/insert_probe"
fit="$build/bench/fit_bench"
for tool in "$cli" "$minc" "$probe" "$fit"; do
  [ -x "$tool" ] || { echo "missing $tool: build $build first" >&2; exit 1; }
done
runs="${QUORVEL_BENCH_RUNS:-5}"
[ "$runs" -ge 5 ] || runs=5

work="$(mktemp -d "${QUORVEL_BENCH_TMP:-$build}/bench-insert.XXXXXX")"
trap 'rm -rf "$work"' EXIT
free_kb=$(df -Pk "$work" | awk 'NR == 2 {print $4}')
[ "$free_kb" -gt $((3 * 1024 * 1024)) ] || { echo "need 3 GiB free in $work" >&2; exit 1; }
cd "$work"
# The journals of these runs stay out of the user's state folder.
export QUORVEL_STATE_DIR="$work/state"

text="quorvel_bench_text_"  # no blanks: some commands run without a shell

echo "-- judging a 4 KiB file (median CPU time of $runs repetitions)"
fit_worst=$("$fit" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median"/ {gsub(/"/, "", $1); sub(/_median/, "", $1); printf "  %s %.0f ns\n", $1, $4 > "/dev/stderr"; if ($4 > w) w = $4} END {printf "%.0f", w}')

echo "-- a 1 GiB file"
head -c 1G <(yes 'quorvel benchmark line, ordinary text') > big
cat big > /dev/null

echo "-- chunk sizes: one front insertion each"
"$probe" chunks big 64K 256K 1M 4M

echo "-- front insertion into 1 GiB, cp and quorvel in turn, $runs runs each"
cp_best="" front_best=""
for ((i = 1; i <= runs; i++)); do
  rm -f copy; sync
  c=$(seconds cp --reflink=never big copy)
  rm -f copy; sync
  q=$(seconds "$cli" insert --text "$text" big)
  echo "  run $i: cp $c s, quorvel $q s"
  cp_best=$(best "$cp_best" "$c"); front_best=$(best "$front_best" "$q")
done
sync
peak_kb=$(/usr/bin/time -f %M "$cli" insert --text "$text" big 2>&1 >/dev/null | tail -n 1)
[ "$(head -c ${#text} big)" = "$text" ] || echo "big does not start with the text" >&2

echo "-- end insertion: 1 GiB and an empty file in turn, $((runs * 4)) runs each"
: > empty
end_best="" empty_best=""
for ((i = 1; i <= runs * 4; i++)); do
  e=$(seconds "$cli" insert --end --text "$text" empty)
  b=$(seconds "$cli" insert --end --text "$text" big)
  empty_best=$(best "$empty_best" "$e"); end_best=$(best "$end_best" "$b")
done
echo "  best: empty $empty_best s, 1 GiB $end_best s"

echo "-- front insertion into 10,000 files of 4 KiB, minimal C and quorvel in turn, $runs runs each (sed -i once)"
mkdir small
head -c $((4096 * 10000)) big | (cd small && split -b 4096 -a 4 - f)
rm -f big
cd small
mapfile -t names < <(ls)
c_best="" small_best="" sed_best=""
for ((i = 1; i <= runs; i++)); do
  sync; c=$(seconds "$minc" "$text" "${names[@]}")
  sync; q=$(seconds "$cli" insert --text "$text" "${names[@]}")
  # The peer is slow and no bar: one run of it is enough.
  s=""
  if [ "$i" -eq 1 ]; then sync; s=$(seconds sed -i "1s/^/$text/" "${names[@]}"); fi
  echo "  run $i: minimal C $c s, quorvel $q s${s:+, sed -i $s s}"
  c_best=$(best "$c_best" "$c"); small_best=$(best "$small_best" "$q"); sed_best=$(best "$sed_best" "$s")
done
cd ..
rm -rf small

echo "-- front insertion into 10,000 files of 4 KiB, half GBK/CRLF and half UTF-8/LF, minimal C (text given"
echo "   in each file's encoding) and quorvel (fitting the text) in turn, $runs runs each"
# Whole lyric lines up to 4 KiB, topped up with ASCII, so each file reads whole in its encoding.
# Lengths below count bytes.
export LC_ALL=C
lyric='[00:12.34]月亮代表我的心 你问我爱你有多深'
four_kib() {  # four_kib LINE_BREAK ENCODING: one such file on stdout
  local body="" line
  line=$(printf '%s%s' "$lyric" "$1" | iconv -f UTF-8 -t "$2"; printf x)
  line=${line%x}
  while [ $((${#body} + ${#line})) -le 4000 ]; do body+=$line; done
  printf '%s' "$body"
  head -c $((4096 - ${#body})) /dev/zero | tr '\0' 'x'
}
mkdir mixed
four_kib $'\r\n' GB18030 > mixed/gbk.one
four_kib $'\n' UTF-8 > mixed/utf8.one
for kind in gbk utf8; do
  # 5,000 copies by doubling, cut into files.
  cp "mixed/$kind.one" "mixed/$kind.all"
  for _ in $(seq 13); do cat "mixed/$kind.all" "mixed/$kind.all" > "mixed/$kind.tmp"; mv "mixed/$kind.tmp" "mixed/$kind.all"; done
  (cd mixed && head -c $((4096 * 5000)) "$kind.all" | split -b 4096 -a 4 - "$kind-")
  rm "mixed/$kind.all" "mixed/$kind.one"
done
cd mixed
mapfile -t gbk_names < <(ls gbk-*)
mapfile -t utf8_names < <(ls utf8-*)
[ "$(wc -c < "${gbk_names[0]}")" -eq 4096 ] || { echo "fixture files are not 4 KiB" >&2; exit 1; }
fit_text=$'[by:整理者]\n'
gbk_text=$(printf '[by:整理者]\r\n' | iconv -f UTF-8 -t GB18030; printf x)
gbk_text=${gbk_text%x}
mixed_c_best="" mixed_best=""
for ((i = 1; i <= runs; i++)); do
  sync; c=$(seconds "$minc" "$gbk_text" "${gbk_names[@]}" -t "$fit_text" "${utf8_names[@]}")
  sync; q=$(seconds "$cli" insert --text "$fit_text" "${gbk_names[@]}" "${utf8_names[@]}")
  echo "  run $i: minimal C $c s, quorvel $q s"
  mixed_c_best=$(best "$mixed_c_best" "$c"); mixed_best=$(best "$mixed_best" "$q")
done
# Both programs wrote the same bytes into every file, in turn.
twice_gbk="$gbk_text$gbk_text"
twice_utf8="$fit_text$fit_text"
[ "$(head -c ${#twice_gbk} "${gbk_names[0]}"; printf x)" = "${twice_gbk}x" ] || echo "a GBK file does not start with the GBK text" >&2
[ "$(head -c ${#twice_utf8} "${utf8_names[0]}"; printf x)" = "${twice_utf8}x" ] || echo "a UTF-8 file does not start with the text" >&2
cd ..
rm -rf mixed

echo "-- forced to the disk (not a bar: what surviving a power cut would cost)"
head -c 64M <(yes 'quorvel benchmark line, ordinary text') > mid
"$probe" durable mid | sed 's/^/  64 MiB /'
mkdir durable
"$probe" durable-small durable 1000

r_front=$(ratio "$front_best" "$cp_best")
r_end=$(ratio "$end_best" "$empty_best")
r_small=$(ratio "$small_best" "$c_best")
r_mixed=$(ratio "$mixed_best" "$mixed_c_best")
r_sed=$(ratio "$sed_best" "$c_best")
peak_mib=$(awk -v k="$peak_kb" 'BEGIN {printf "%.1f", k / 1024}')

check 'front 1 GiB' "$r_front" 1.0; v_front=$v
check 'peak memory' "$peak_mib" 64; v_peak=$v
check 'end insertion' "$r_end" 1.2; v_end=$v
check '10,000 small files' "$r_small" 2; v_small=$v
check '10,000 small files, fitted' "$r_mixed" 2; v_mixed=$v
check 'judging a 4 KiB file' "$(awk -v w="$fit_worst" 'BEGIN {printf "%.3f", w / 1000}')" 2; v_fit=$v

echo
echo "== insertion figures (best of $runs alternating runs)"
printf '%-52s %-16s %s\n' \
  "front 1 GiB: quorvel $front_best s, cp $cp_best s" "= $r_front x cp" "<= 1.0 x cp: $v_front" \
  "front 1 GiB peak memory: $peak_mib MiB" "" "<= 64 MiB: $v_peak" \
  "end 1 GiB: $end_best s, append to empty $empty_best s" "= $r_end x empty" "<= 1.2 x: $v_end" \
  "10,000 x 4 KiB: quorvel $small_best s, C $c_best s" "= $r_small x C" "<= 2 x C: $v_small" \
  "10,000 x 4 KiB: sed -i $sed_best s (one run)" "= $r_sed x C" "(peer, for comparison)" \
  "10,000 x 4 KiB GBK/UTF-8: quorvel $mixed_best s, C $mixed_c_best s" "= $r_mixed x C" "<= 2 x C: $v_mixed" \
  "judging a 4 KiB file: slowest kind $fit_worst ns" "" "<= 2000 ns: $v_fit"
if [ ${#missed[@]} -eq 0 ]; then
  echo "all insertion bars met"
else
  printf 'bars missed: %s\n' "$(IFS=,; echo "${missed[*]}")"
  exit 1
fi

#!/usr/bin/env bash
# The undo and the history against their bars, each ratio from runs of the command and its
# reference taken in turn (A B A B ...), best of each:
#   undo of a front insertion into 10,000 x 4 KiB, after sync
#                                  <= 2 x a minimal C program checking and removing the bytes
#   the history recording an insertion into 10,000 x 4 KiB    <= 1.10 x the same unrecorded
#   the history recording a move of 10,000 files on one volume <= 1.10 x the same unrecorded
# Prints every figure and names each missed bar (MISSED); ends with status 1 when any was.
# Needs QUORVEL_BUILD (a Release build directory). QUORVEL_BENCH_RUNS sets the runs of each
# command (default 5, at least 5).
set -euo pipefail
. "$(dirname "$0")/../support/timing.sh"

build="${QUORVEL_BUILD:?set QUORVEL_BUILD to a Release build directory}"
cli="$build/bin/quorvel-cli"
minc="$build/bench/undo_min_c"
mininsert="$build/bench/insert_min_c"
driver="$build/bench/history_driver"
for tool in "$cli" "$minc" "$mininsert" "$driver"; do
  [ -x "$tool" ] || { echo "missing $tool: build $build first" >&2; exit 1; }
done
runs="${QUORVEL_BENCH_RUNS:-5}"
[ "$runs" -ge 5 ] || runs=5

work="$(mktemp -d "${QUORVEL_BENCH_TMP:-$build}/bench-undo.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
# The journals and the history of these runs stay out of the user's state folder.
export QUORVEL_STATE_DIR="$work/state"
text="quorvel_bench_text_"

mkdir small
head -c $((4096 * 10000)) <(yes 'quorvel benchmark line, ordinary text') | (cd small && split -b 4096 -a 4 - f)
cd small
mapfile -t names < <(ls)

echo "-- undo of a front insertion into 10,000 files of 4 KiB after sync, minimal C and quorvel in turn, $runs runs each"
c_best="" undo_best=""
for ((i = 1; i <= runs; i++)); do
  "$cli" insert --text "$text" "${names[@]}" > /dev/null
  sync; q=$(seconds "$cli" undo)
  "$mininsert" "$text" "${names[@]}"
  sync; c=$(seconds "$minc" "$text" "${names[@]}")
  echo "  run $i: minimal C $c s, quorvel undo $q s"
  c_best=$(best "$c_best" "$c"); undo_best=$(best "$undo_best" "$q")
done
[ "$(head -c 5 "${names[0]}")" = "quorv" ] || echo "a file does not start as before" >&2

echo "-- insertion into 10,000 files of 4 KiB, unrecorded and recorded in turn, $runs runs each"
off_best="" on_best=""
for ((i = 1; i <= runs; i++)); do
  sync; o=$(seconds "$driver" insert off "$text" "${names[@]}")
  sync; r=$(seconds "$driver" insert on "$text" "${names[@]}")
  echo "  run $i: unrecorded $o s, recorded $r s"
  off_best=$(best "$off_best" "$o"); on_best=$(best "$on_best" "$r")
done
cd ..

echo "-- move of 10,000 files on one volume, unrecorded and recorded in turn, $runs runs each"
mkdir moved
move_off="" move_on=""
back() { (cd moved && mv -- * ../small/); }
for ((i = 1; i <= runs; i++)); do
  sync; o=$(seconds "$driver" move off moved "${names[@]/#/small/}"); back
  sync; r=$(seconds "$driver" move on moved "${names[@]/#/small/}"); back
  echo "  run $i: unrecorded $o s, recorded $r s"
  move_off=$(best "$move_off" "$o"); move_on=$(best "$move_on" "$r")
done

r_undo=$(ratio "$undo_best" "$c_best")
r_insert=$(ratio "$on_best" "$off_best")
r_move=$(ratio "$move_on" "$move_off")
check 'undo of 10,000 small files' "$r_undo" 2; v_undo=$v
check 'history: insertion' "$r_insert" 1.10; v_insert=$v
check 'history: move' "$r_move" 1.10; v_move=$v

echo
echo "== undo figures (best of $runs alternating runs)"
printf '%-58s %-16s %s\n' \
  "undo 10,000 x 4 KiB: quorvel $undo_best s, C $c_best s" "= $r_undo x C" "<= 2 x C: $v_undo" \
  "insertion 10,000 x 4 KiB: recorded $on_best s, not $off_best s" "= $r_insert x" "<= 1.10 x: $v_insert" \
  "move 10,000 files: recorded $move_on s, not $move_off s" "= $r_move x" "<= 1.10 x: $v_move"
if [ ${#missed[@]} -eq 0 ]; then
  echo "all undo bars met"
else
  printf 'bars missed: %s\n' "$(IFS=,; echo "${missed[*]}")"
  exit 1
fi

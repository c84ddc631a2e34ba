#!/usr/bin/env bash
# Renaming 5,000 tagged files within one volume: `quorvel-cli rename` against `quorvel-cli tags`
# over the same files, timed in the same run. Before every timed run the files are put back
# where they were, so each rename starts from the same state. Rounds alternate which command
# goes first; each command's best run counts. Bar: the rename at most 2 times the tag listing.
# QUORVEL_BUILD: a release build directory. ROUNDS: how many alternating rounds (at least 5).
set -euo pipefail
build="${QUORVEL_BUILD:?set QUORVEL_BUILD to a release build directory}"
count=5000
bar=2.00
rounds="${ROUNDS:-7}"
[ "$rounds" -ge 5 ] || { echo "ROUNDS must be at least 5" >&2; exit 2; }
cli="$build/bin/quorvel-cli"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/mp3_bench_files" "$work/pristine" "$count"
mkdir "$work/files"
# Hard links: putting the files back costs little and leaves the page cache warm. The sync
# lets the journal settle, so no timed run waits for the putting back.
cat >"$work/prepare.sh" <<PREPARE
rm -rf "$work/files/src" "$work/files/out"
cp -al "$work/pristine" "$work/files/src"
mkdir "$work/files/out"
sync -f "$work/files"
PREPARE
bash "$work/prepare.sh"
cd "$work/files"
files="$(printf 'src/f%04d.mp3 ' $(seq 0 $((count - 1))))"

# A dry check first: every file must really be renamed, or the timing means nothing.
"$cli" rename --to out $files >/dev/null
moved="$(ls out | wc -l)"
[ "$moved" -eq "$count" ] || { echo "rename moved $moved of $count files" >&2; exit 1; }

for round in $(seq 1 "$rounds"); do
  rename=(-n rename "$cli rename --to out $files")
  tags=(-n tags "$cli tags $files")
  if [ $((round % 2)) -eq 1 ]; then order=("${rename[@]}" "${tags[@]}"); else order=("${tags[@]}" "${rename[@]}"); fi
  hyperfine -N --style none --runs 1 --prepare "bash $work/prepare.sh" --output=null \
    --export-csv "$work/round$round.csv" "${order[@]}" >/dev/null
done

cat "$work"/round*.csv | awk -F, -v bar="$bar" -v count="$count" -v rounds="$rounds" '
  $1 == "rename" && (ours == "" || $2 < ours) { ours = $2 }
  $1 == "tags" && (ref == "" || $2 < ref) { ref = $2 }
  END {
    ratio = ours / ref
    printf "rename of %d files on one volume (best of %d alternating runs): quorvel-cli rename %.1f ms", count, rounds, ours * 1000
    printf " | quorvel-cli tags %.1f ms | ratio %.2f | bar <= %.2f: %s\n", ref * 1000, ratio, bar, (ratio <= bar ? "met" : "MISSED")
  }'

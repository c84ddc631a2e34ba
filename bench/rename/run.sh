#!/usr/bin/env bash
# Renaming 5,000 tagged files within one volume: `quorvel-cli rename`, its plan alone
# (`--dry-run`, what the window's preview shows before anything moves) and the window's rename
# with its preview (rename_preview: plan, show, then move) against `quorvel-cli tags` over the
# same files, timed in the same run. read_and_rename, the least a program can do for the job
# (read each file's head and tail, rename it), shows what the kernel's renames cost by
# themselves. Before every timed run the files are put back where they were, so each run
# starts from the same state. Rounds rotate which command goes first; each command's best run
# counts. Bars: the rename, and the plan the preview shows, each at most 2 times the tag
# listing.
# QUORVEL_BUILD: a release build directory. ROUNDS: how many rounds (at least 5).
set -euo pipefail
build="${QUORVEL_BUILD:?set QUORVEL_BUILD to a release build directory}"
count=5000
bar=2.00
rounds="${ROUNDS:-7}"
[ "$rounds" -ge 5 ] || { echo "ROUNDS must be at least 5" >&2; exit 2; }
cli="$build/bin/quorvel-cli"
preview="$build/bench/rename_preview"
floor="$build/bench/read_and_rename"
for tool in "$cli" "$preview" "$floor"; do
  [ -x "$tool" ] || { echo "missing $tool: build $build first" >&2; exit 1; }
done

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
for command in "$cli rename --to out" "$preview out" "$floor"; do
  $command $files >/dev/null
  moved="$(ls out | wc -l)"
  [ "$moved" -eq "$count" ] || { echo "$command moved $moved of $count files" >&2; exit 1; }
  bash "$work/prepare.sh"
done

for round in $(seq 1 "$rounds"); do
  commands=(
    "rename|$cli rename --to out $files"
    "plan|$cli rename --dry-run --to out $files"
    "preview|$preview out $files"
    "tags|$cli tags $files"
    "floor|$floor $files"
  )
  order=()
  for k in 0 1 2 3 4; do
    entry="${commands[$(((round + k) % 5))]}"
    order+=(-n "${entry%%|*}" "${entry#*|}")
  done
  hyperfine -N --style none --runs 1 --prepare "bash $work/prepare.sh" --output=null \
    --export-csv "$work/round$round.csv" "${order[@]}" >/dev/null
done

cat "$work"/round*.csv | awk -F, -v bar="$bar" -v count="$count" -v rounds="$rounds" '
  $1 != "command" && (!($1 in best) || $2 < best[$1]) { best[$1] = $2 }
  END {
    ref = best["tags"]
    printf "rename of %d files on one volume (best of %d rotating runs): quorvel-cli tags %.1f ms", count, rounds, ref * 1000
    printf " | read_and_rename %.1f ms (%.2f x tags)\n", best["floor"] * 1000, best["floor"] / ref
    for (i = 1; i <= 2; ++i) {
      name = i == 1 ? "rename" : "plan"
      ratio = best[name] / ref
      printf "  %-7s %.1f ms | %.2f x tags, bar <= %.2f: %s | %.2f x read_and_rename\n", name, best[name] * 1000, ratio,
             bar, (ratio <= bar ? "met" : "MISSED"), best[name] / best["floor"]
    }
    printf "  preview %.1f ms, planned, shown and moved | %.2f x tags | %.2f x the rename without it\n",
           best["preview"] * 1000, best["preview"] / ref, best["preview"] / best["rename"]
  }'

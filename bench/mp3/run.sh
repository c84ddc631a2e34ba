#!/usr/bin/env bash
# Tag summary of 5,000 small tagged files: `quorvel-cli tags` against a plain C program that
# reads the last 128 and the first 512 bytes of each file, timed in the same run.
# Bar: at most 3 times the C program. QUORVEL_BUILD: a release build directory.
set -euo pipefail
build="${QUORVEL_BUILD:?set QUORVEL_BUILD to a release build directory}"
count=5000
bar=3.00

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/mp3_bench_files" "$work/files" "$count"
cd "$work/files"
files="$(printf 'f%04d.mp3 ' $(seq 0 $((count - 1))))"

# Both print a line per file; compare only the work, not the terminal. Medians, because the
# machine is shared and a stray build inflates single runs of either program.
hyperfine -N --style basic --warmup 5 --runs 40 --output=null --export-csv "$work/times.csv" \
  -n quorvel "$build/bin/quorvel-cli tags $files" \
  -n c "$build/bench/mp3_bench_heads $files" >/dev/null

awk -F, -v bar="$bar" -v count="$count" '
  $1 == "quorvel" { ours = $4 }
  $1 == "c" { ref = $4 }
  END {
    ratio = ours / ref
    printf "tag summary of %d files (median): quorvel %.1f ms | C reference %.1f ms | ratio %.2f | bar <= %.2f: %s\n",
           count, ours * 1000, ref * 1000, ratio, bar, (ratio <= bar ? "met" : "MISSED")
  }' "$work/times.csv"

#!/usr/bin/env bash
# Tag summary of 5,000 small tagged files, without and with a 100 KB picture in every tag
# (first in the tag, so the reader must get past it): `quorvel-cli tags` against a plain C
# program that reads the last 128 and the first 512 bytes of each file, timed in the same run.
# Bar: quorvel <= 1.5 x the C program in both sets.
# The machine is shared and noisy, and its speed drifts: the two programs run in pairs, one
# right after the other (the order swapping from pair to pair), and the bar is judged on the
# median of the pairs' ratios. The best and the median time of each are printed beside it.
# QUORVEL_BUILD: a release build directory. PAIRS: pairs per set (default 21).
set -euo pipefail
build="${QUORVEL_BUILD:?set QUORVEL_BUILD to a release build directory}"
cli="$build/bin/quorvel-cli"
heads="$build/bench/mp3_bench_heads"
make="$build/bench/mp3_bench_files"
for tool in "$cli" "$heads" "$make"; do
  [ -x "$tool" ] || { echo "missing $tool: build $build first" >&2; exit 1; }
done
count=5000
pairs="${PAIRS:-21}"
bar=1.50

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
files="$(printf 'f%04d.mp3 ' $(seq 0 $((count - 1))))"
missed=()

for set in plain picture; do
  picture_kb=0
  [ "$set" = picture ] && picture_kb=100
  "$make" "$work/$set" "$count" "$picture_kb"
  cd "$work/$set"
  # Warm the page cache and both programs.
  "$heads" $files >/dev/null
  "$cli" tags $files >/dev/null
  : > "$work/$set.csv"
  for pair in $(seq 1 "$pairs"); do
    c=(-n c "$heads $files")
    q=(-n quorvel "$cli tags $files")
    if [ $((pair % 2)) -eq 1 ]; then order=("${c[@]}" "${q[@]}"); else order=("${q[@]}" "${c[@]}"); fi
    # Both print a line per file; only the work is compared, not the terminal. Its warnings
    # about outliers are expected here; failures are shown.
    hyperfine -N --style none --runs 1 --output=null --export-csv "$work/pair.csv" "${order[@]}" \
      >/dev/null 2>"$work/hyperfine.log" || { cat "$work/hyperfine.log" >&2; exit 1; }
    awk -F, -v pair="$pair" 'NR > 1 {print pair "," $1 "," $2}' "$work/pair.csv" >> "$work/$set.csv"
  done
  cd "$work"

  line=$(awk -F, -v bar="$bar" -v set="$set" -v count="$count" '
    function median(list, n,    i, j, t) {
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && list[j - 1] > list[j]; --j) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
      return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
    }
    { time[$1, $2] = $3; pairs[$1] = 1 }
    END {
      for (p in pairs) {
        c[++n] = time[p, "c"]; q[n] = time[p, "quorvel"]; r[n] = q[n] / c[n]
        if (n == 1 || c[n] < bestC) bestC = c[n]
        if (n == 1 || q[n] < bestQ) bestQ = q[n]
      }
      ratio = median(r, n)
      printf "tag summary of %d files, %s: median of %d pair ratios %.2f | bar <= %.2f: %s\n",
             count, set, n, ratio, bar, (ratio <= bar ? "met" : "MISSED")
      printf "  best: quorvel %.1f ms | C %.1f ms | ratio %.2f\n", bestQ * 1000, bestC * 1000, bestQ / bestC
      printf "  median: quorvel %.1f ms | C %.1f ms | ratio %.2f\n", median(q, n) * 1000, median(c, n) * 1000, median(q, n) / median(c, n)
      printf "  pair ratios, lowest to highest:"
      for (i = 1; i <= n; ++i) printf " %.2f", r[i]
      printf "\n"
    }' "$work/$set.csv")
  echo "$line"
  case "$line" in *MISSED*) missed+=("$set") ;; esac
done

if [ ${#missed[@]} -eq 0 ]; then
  echo "tag summary: both bars met"
else
  echo "tag summary: bar MISSED for: ${missed[*]}"
fi

# Sourced by the side-by-side benchmark scripts: wall times, the best of several runs, ratios,
# and the bars they are checked against.

# seconds COMMAND...: its wall time in seconds, or "fail" when it fails.
seconds() {
  local start end
  start=$(date +%s%N)
  if ! "$@" > /dev/null 2>&1; then echo fail; return; fi
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", (b - a) / 1e9}'
}
# The smaller of a best-so-far and a new figure.
best() { awk -v a="$1" -v b="$2" 'BEGIN {if (b == "fail" || b == "") print a; else if (a == "" || b + 0 < a + 0) print b; else print a}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "" || b == "" || b + 0 == 0) print "n/a"; else printf "%.2f", a / b}'; }

missed=()
# check NAME RATIO BAR: sets v to ok or MISSED and remembers a miss.
check() {
  if awk -v r="$2" -v bar="$3" 'BEGIN {exit !(r != "n/a" && r + 0 <= bar + 0)}'; then
    v=ok
  else
    missed+=("$1")
    v=MISSED
  fi
}

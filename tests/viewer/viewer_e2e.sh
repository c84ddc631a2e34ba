#!/usr/bin/env bash
# The viewer program itself on a real X server: it starts (as root too, where it must turn
# Chromium's sandbox off), loads its page from QUORVEL_RECOMMEND_URL, and reaches its shown
# caption with a 432 x 258 client area. Then, copied into a program folder of its own with
# the page that ships beside it, it shows that page. The second argument is the address the
# build set, if any: the viewer prefers it to the shipped page.
set -euo pipefail
viewer="$1"
built_in="${2:-}"
if [ -z "${E2E_INNER:-}" ]; then
  export E2E_INNER=1
  # -noreset: by default the server resets when its last client leaves, and drops a client
  # that connects meanwhile (the viewer starting while a search ends).
  exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$@"
fi

# The window named $1, shown, within 60 s. Each search is a fresh xdotool run that may fail:
# it walks the window tree, and the web view creates and destroys windows meanwhile, so a
# window it lists can be gone when it asks about it (BadWindow ends xdotool).
find_window() {
  local deadline=$((SECONDS + 60)) found
  while ((SECONDS < deadline)); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
    if [ -n "$found" ]; then
      echo "$found"
      return 0
    fi
    sleep 0.2
  done
  return 1
}

work=$(mktemp -d)
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
# The page says through the console (which the viewer logs) that it is the one being shown.
printf '<html><head><script>console.warn("page from the environment")</script></head><body><p>A</p></body></html>' \
  >"$work/page.html"

XDG_RUNTIME_DIR="$work" QUORVEL_RECOMMEND_URL="$work/page.html" "$viewer" >"$work/log" 2>&1 &
pid=$!
if ! wid=$(find_window '^作者推荐$'); then
  echo "the viewer never showed its page"; cat "$work/log"; exit 1
fi
geometry=$(xdotool getwindowgeometry --shell "$wid")
width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
if [ "$width" != 432 ] || [ "$height" != 258 ]; then
  echo "client area is ${width} x ${height}"; exit 1
fi
grep -q 'page from the environment' "$work/log" || { echo "the viewer did not load QUORVEL_RECOMMEND_URL"; cat "$work/log"; exit 1; }
kill -0 "$pid" || { echo "the viewer ended by itself"; exit 1; }

if [ -n "$built_in" ]; then
  echo "the build sets the address $built_in: the shipped page is not shown"
  exit 0
fi
kill "$pid"
wait "$pid" 2>/dev/null || true
program="$work/程序 目录"
mkdir "$program"
cp "$viewer" "$(dirname "$viewer")/推荐.html" "$program/"
(unset QUORVEL_RECOMMEND_URL; cd / && XDG_RUNTIME_DIR="$work" exec "$program/$(basename "$viewer")") >"$work/log" 2>&1 &
pid=$!
if ! wid=$(find_window '^作者推荐$'); then
  echo "the viewer never showed the shipped page"; cat "$work/log"; exit 1
fi
# The error text is one line at the top; the shipped page's paragraphs fill the window.
spread=0
for _ in $(seq 25); do
  import -window "$wid" "$work/shown.png" 2>/dev/null || true
  spread=$(/usr/bin/convert "$work/shown.png" -crop 400x120+16+110 +repage -colorspace gray \
    -format "%[fx:standard_deviation]" info: 2>/dev/null || echo 0)
  awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }' && break
  sleep 0.2
done
if ! awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }'; then
  echo "the shipped page shows no paragraphs below its first line"; cat "$work/log"; exit 1
fi
kill -0 "$pid" || { echo "the viewer ended by itself"; exit 1; }

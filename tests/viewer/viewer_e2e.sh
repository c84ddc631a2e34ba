#!/usr/bin/env bash
# The viewer program itself on a real X server: it starts (as root too, where it must turn
# Chromium's sandbox off), loads its page from QUORVEL_RECOMMEND_URL, and reaches its shown
# caption with a 432 x 258 client area.
set -euo pipefail
viewer="$1"
if [ -z "${E2E_INNER:-}" ]; then
  export E2E_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
# The page says through the console (which the viewer logs) that it is the one being shown.
printf '<html><head><script>console.warn("page from the environment")</script></head><body><p>A</p></body></html>' \
  >"$work/page.html"

XDG_RUNTIME_DIR="$work" QUORVEL_RECOMMEND_URL="$work/page.html" "$viewer" >"$work/log" 2>&1 &
pid=$!
if ! wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^作者推荐$' | head -n 1) || [ -z "$wid" ]; then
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

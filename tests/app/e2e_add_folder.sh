#!/usr/bin/env bash
# End to end on a real X server: "添加目录" through the real folder dialog (the path typed into
# it), then tick "全选", type a text and press the add button: exactly the files the scan
# should have listed change. E2E_SHOTS=DIR keeps screenshots of each step there.
set -euo pipefail
program="$1"
if [ -z "${E2E_INNER:-}" ]; then
  export E2E_INNER=1
  exec timeout 100 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

work=$(mktemp -d)
shots="${E2E_SHOTS:-$work/shots}"
mkdir -p "$shots"
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/tree/sub" "$work/tree/.git"
printf 'a' >"$work/tree/a.txt"
printf 'b' >"$work/tree/sub/B.TXT"
printf 'c' >"$work/tree/c.lrc"
printf 'd' >"$work/tree/.git/d.txt"

shot() { import -window root "$shots/$1.png" 2>/dev/null || true; }
fail() {
  echo "$1"
  shot failure
  [ -z "${E2E_SHOTS:-}" ] && cp "$shots/failure.png" "${TMPDIR:-/tmp}/quorvel-e2e-add-folder-failure.png" 2>/dev/null
  cat "$work/log"
  exit 1
}

XDG_RUNTIME_DIR="$work" QUORVEL_STATE_DIR="$work/state" "$program" >"$work/log" 2>&1 &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel1\.7$' | head -n 1)
[ -n "$wid" ] || fail "the window did not appear"
sleep 0.5
height=$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^HEIGHT=//p')
menu=$((height - 490))  # the client area below the menu bar is 490 high

click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.4; }
shot 1-window

# "文件", then its second item "添加目录".
click 20 $((menu / 2))
shot 2-file-menu
item=$(xdotool search --onlyvisible --class quorvel | while read -r w; do
  [ "$w" != "$wid" ] && echo "$w"; done | head -n 1)
[ -n "$item" ] || fail "the file menu did not open"
eval "$(xdotool getwindowgeometry --shell "$item" | sed 's/^/MENU_/')"
rows=10
xdotool mousemove --window "$item" 30 $((MENU_HEIGHT * 3 / (2 * rows))) click 1
dialog=$(timeout 10 xdotool search --sync --onlyvisible --name '^添加目录$' | head -n 1) || true
[ -n "$dialog" ] || fail "the folder dialog did not open"
sleep 0.8
shot 3-dialog

# The dialog's name box has the focus: type the folder and take it.
xdotool type --delay 20 "$work/tree"
sleep 0.3
shot 4-typed
xdotool key Return
for _ in $(seq 3); do
  sleep 0.6
  xdotool search --onlyvisible --name '^添加目录$' >/dev/null 2>&1 || break
  xdotool key Return  # the first Return may only have closed the completion list
done
xdotool search --onlyvisible --name '^添加目录$' >/dev/null 2>&1 && fail "the folder dialog stayed open"
sleep 0.8
shot 5-listed

click 470 $((menu + 140))   # 选择框1 "全选"
click 300 $((menu + 60))    # 编辑框1: the placeholder goes on focus
xdotool type --delay 30 'T'
sleep 0.3
click 684 $((menu + 60))    # 按钮1
for _ in $(seq 50); do
  [ "$(cat "$work/tree/a.txt")" = "Ta" ] && [ "$(cat "$work/tree/sub/B.TXT")" = "Tb" ] && break
  sleep 0.2
done
shot 6-inserted

status=0
[ "$(cat "$work/tree/a.txt")" = "Ta" ] || { echo "a.txt holds: $(cat "$work/tree/a.txt")"; status=1; }
[ "$(cat "$work/tree/sub/B.TXT")" = "Tb" ] || { echo "sub/B.TXT holds: $(cat "$work/tree/sub/B.TXT")"; status=1; }
[ "$(cat "$work/tree/c.lrc")" = "c" ] || { echo "c.lrc was listed"; status=1; }
[ "$(cat "$work/tree/.git/d.txt")" = "d" ] || { echo "a file in a dot folder was listed"; status=1; }
[ $status -eq 0 ] || fail "the files do not show the scan's list"
echo "end-to-end add folder: 1 passed, 0 failed"

#!/usr/bin/env bash
# End to end on a real X server: start the window with files on its command line, type a
# text, tick "全选", press the add button, then check the files on disk; then delete the
# ticked files through the list's popup menu and find them in the desktop's trash.
set -euo pipefail
program="$1"
if [ -z "${E2E_INNER:-}" ]; then
  export E2E_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
printf 'xyz' >"$work/a.txt"
printf '' >"$work/b.lrc"
printf 'keep' >"$work/other.txt"

XDG_RUNTIME_DIR="$work" XDG_DATA_HOME="$work/data" QUORVEL_STATE_DIR="$work/state" "$program" "$work/a.txt" "$work/b.lrc" >"$work/log" 2>&1 &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel1\.7$' | head -n 1)
sleep 0.5
height=$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^HEIGHT=//p')
menu=$((height - 490))  # the client area below the menu bar is 490 high

click() { xdotool mousemove --window "$wid" "$1" "$((menu + $2))" click 1; sleep 0.3; }
click 300 60            # 编辑框1: the placeholder goes on focus
xdotool type --delay 30 'Hello e2e'
sleep 0.3
click 470 140           # 选择框1 "全选"
click 684 60            # 按钮1

for _ in $(seq 50); do
  [ "$(cat "$work/a.txt")" = "Hello e2exyz" ] && [ "$(cat "$work/b.lrc")" = "Hello e2e" ] && break
  sleep 0.2
done
status=0
[ "$(cat "$work/a.txt")" = "Hello e2exyz" ] || { echo "a.txt holds: $(cat "$work/a.txt")"; status=1; }
[ "$(cat "$work/b.lrc")" = "Hello e2e" ] || { echo "b.lrc holds: $(cat "$work/b.lrc")"; status=1; }
[ "$(cat "$work/other.txt")" = "keep" ] || { echo "a file outside the list changed"; status=1; }
if [ $status -eq 0 ]; then
  # Right button over the list, then the fifth item of the popup: "删除选中文件".
  xdotool mousemove --window "$wid" 300 "$((menu + 300))" click 3
  sleep 0.5
  for _ in 1 2 3 4 5; do xdotool key Down; sleep 0.1; done
  xdotool key Return
  for _ in $(seq 50); do
    [ ! -e "$work/a.txt" ] && [ ! -e "$work/b.lrc" ] && break
    sleep 0.2
  done
  [ ! -e "$work/a.txt" ] && [ ! -e "$work/b.lrc" ] || { echo "the ticked files are still there"; status=1; }
  [ "$(cat "$work/data/Trash/files/a.txt" 2>/dev/null)" = "Hello e2exyz" ] || { echo "a.txt is not in the trash"; status=1; }
  [ -e "$work/data/Trash/info/b.lrc.trashinfo" ] || { echo "b.lrc has no trash record"; status=1; }
  [ "$(cat "$work/other.txt")" = "keep" ] || { echo "a file outside the list changed"; status=1; }
fi
if [ $status -ne 0 ]; then
  import -window root "$work/../quorvel-e2e-failure.png" 2>/dev/null || true
  cat "$work/log"
fi
[ $status -eq 0 ] && echo "end-to-end insertion and delete to the trash: passed"
exit $status

#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks the layout, runs the linked quorvel-cli
# from elsewhere, and starts the linked quorvel on an X server to see it wear the skin its
# settings name.
set -euo pipefail
build="$1"
cmake="$2"
if [ -z "${INSTALL_INNER:-}" ]; then
  export INSTALL_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
prefix="$work/安装 目录"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }

status=0
fail() { echo "$*"; status=1; }

program="$prefix/lib/quorvel"
for f in quorvel quorvel-cli 推荐; do
  [ -f "$program/$f" ] && [ -x "$program/$f" ] || fail "missing program $program/$f"
done
for f in skins/black.she skins/white.she skins/orange.she 使用方法.txt 使用方法.html 推荐.html; do
  [ -f "$program/$f" ] || fail "missing $program/$f"
  cmp -s "$program/$f" "$build/bin/$f" || fail "$f differs from the build's"
done
for f in quorvel quorvel-cli; do
  link="$prefix/bin/$f"
  [ -L "$link" ] || { fail "$link is not a link"; continue; }
  [ "$(readlink "$link")" = "../lib/quorvel/$f" ] || fail "$link points to $(readlink "$link")"
  [ "$(readlink -f "$link")" = "$(readlink -f "$program/$f")" ] || fail "$link does not reach the program"
done
[ -f "$prefix/share/applications/quorvel.desktop" ] || fail "missing desktop entry"
[ -f "$prefix/share/icons/hicolor/scalable/apps/quorvel.svg" ] || fail "missing icon"
for f in metainfo/org.example.quorvel.metainfo.xml mime/packages/quorvel.xml man/man1/quorvel.1.gz \
  man/man1/quorvel-cli.1.gz bash-completion/completions/quorvel-cli zsh/vendor-completions/_quorvel-cli; do
  [ -f "$prefix/share/$f" ] || fail "missing share/$f"
done
# The installed page is the one man finds for the installed command.
MANPATH="$prefix/share/man" man -w quorvel-cli >/dev/null 2>&1 || fail "man does not find quorvel-cli in the prefix"
[ -z "$(find "$prefix" -mindepth 1 -maxdepth 1 ! -name lib ! -name bin ! -name share)" ] || fail "stray files at the top"

# An MP3 with an ID3v1 tag; the linked command, run from another folder, reads it like the built one.
song="$work/song.mp3"
{
  printf 'frame data'
  printf 'TAG%-30s%-30s%-30s%-4s%-30s\x11' 'Installed Title' 'Some Artist' 'Album' '2001' ''
} >"$song"
expected=$("$build/bin/quorvel-cli" tags "$song")
actual=$(cd / && PATH="$prefix/bin:/usr/bin:/bin" quorvel-cli tags "$song") || fail "linked quorvel-cli failed"
[ "$actual" = "$expected" ] || fail "linked quorvel-cli printed '$actual', the build's printed '$expected'"
grep -q 'Installed Title' <<<"$actual" || fail "tag summary lacks the title: $actual"

# The settings beside the program name a bare skin; started through its link from another
# folder, the window finds both and wears the skin: its background is the skin's colour.
printf '[皮肤]\n值=orange.she\n' >"$program/Quorvel.ini"
mkdir -m 700 "$work/runtime"
(cd / && PATH="$prefix/bin:/usr/bin:/bin" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
  exec quorvel) >"$work/window.log" 2>&1 &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel1\.7$' | head -n 1) || true
background=""
if [ -n "$wid" ]; then
  height=$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^HEIGHT=//p')
  # The left margin beside the list, below the menu bar: nothing but the window's background.
  y=$((height - 490 + 300))
  for _ in $(seq 25); do
    import -window "$wid" "$work/window.png" 2>/dev/null || true
    background=$(/usr/bin/convert "$work/window.png" -format "%[hex:p{3,$y}]" info: 2>/dev/null || true)
    [ "${background:0:6}" = "FDF0E2" ] && break
    sleep 0.2
  done
fi
[ "${background:0:6}" = "FDF0E2" ] || { fail "the linked quorvel does not wear its skin (background '$background')"; cat "$work/window.log"; }
[ "$(cat "$program/Quorvel.ini")" = "$(printf '[皮肤]\n值=orange.she')" ] || fail "starting changed the settings"

exit $status

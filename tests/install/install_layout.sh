#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks the layout, and runs the linked
# quorvel-cli from elsewhere.
set -euo pipefail
build="$1"
cmake="$2"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/安装 目录"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }

status=0
fail() { echo "$*"; status=1; }

program="$prefix/lib/quorvel"
for f in quorvel quorvel-cli 推荐; do
  [ -f "$program/$f" ] && [ -x "$program/$f" ] || fail "missing program $program/$f"
done
for f in skins/black.she skins/white.she skins/orange.she 使用方法.txt; do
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

exit $status

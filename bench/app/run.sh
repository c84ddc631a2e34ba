#!/usr/bin/env bash
# The window with 1,000,000 entries against its bar (each step <= 1 s).
set -euo pipefail
build="${QUORVEL_BUILD:?set QUORVEL_BUILD to a Release build directory}"
bench="$build/bench/window_list_bench"
[ -x "$bench" ] || { echo "missing $bench: build $build with the window first" >&2; exit 1; }
XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}" "$bench"

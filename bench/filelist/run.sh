#!/usr/bin/env bash
# FileList operations over 1,000,000 entries against their bars (<= 1 s each, linear).
# Needs QUORVEL_BUILD, a Release build directory.
set -euo pipefail
build="${QUORVEL_BUILD:?set QUORVEL_BUILD to a Release build directory}"
bench="$build/bench/filelist_bench"
[ -x "$bench" ] || { echo "missing $bench: build $build first" >&2; exit 1; }
"$bench"

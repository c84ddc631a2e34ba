#!/usr/bin/env bash
# End to end: a terminal insertion killed part-way through a large file leaves it for the next
# start; the window, started next, puts the file back in order before anything else and tells
# the user once.
set -euo pipefail
program="$1"
cli="$2"
if [ -z "${E2E_INNER:-}" ]; then
  export E2E_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill "${pid:-0}" "${cli_pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
export QUORVEL_STATE_DIR="$work/state"
head -c 256M /dev/urandom >"$work/big"
old=$(sha256sum <"$work/big" | cut -d' ' -f1)
new=$( (printf 'HELLO'; cat "$work/big") | sha256sum | cut -d' ' -f1)

"$cli" insert --text HELLO "$work/big" >/dev/null 2>&1 &
cli_pid=$!
# The file grows only after the journal names it, and its bytes move after that: kill once
# it has grown, so the kill lands in the move (or after the end, when the run was quick).
for _ in $(seq 1000); do
  [ "$(stat -c %s "$work/big")" -gt $((256 << 20)) ] && break
  sleep 0.01
done
kill -9 "$cli_pid" 2>/dev/null || true
wait "$cli_pid" 2>/dev/null || true

XDG_RUNTIME_DIR="$work" "$program" >"$work/log" 2>&1 &
pid=$!
status=0
now=$(sha256sum <"$work/big" | cut -d' ' -f1)
if wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^恢复上次的加入$' | head -n 1); then
  xdotool key Return || true
else
  # The terminal run may have finished before the kill; then there is nothing to tell.
  [ "$now" = "$new" ] || { echo "no recovery message, and the file is not new"; status=1; }
fi
now=$(sha256sum <"$work/big" | cut -d' ' -f1)
[ "$now" = "$old" ] || [ "$now" = "$new" ] || { echo "the file is neither old nor new"; status=1; }
# The shared generation counter stays; no journal does.
left=$(ls -A "$work/state" 2>/dev/null | grep -v '^generation$' || true)
[ -z "$left" ] || { echo "a journal is left: $left"; status=1; }
if [ $status -ne 0 ]; then
  import -window root "$work/../quorvel-e2e-recovery.png" 2>/dev/null || true
  cat "$work/log"
fi
[ $status -eq 0 ] && echo "end-to-end recovery at start: passed"
exit $status

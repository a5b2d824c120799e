#!/usr/bin/env bash
# Runs a command with DISPLAY set to a fresh virtual X server of its own: Xvfb picks a free
# display number itself (-displayfd), so runs from several build trees at once never meet.
set -euo pipefail
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$work/xvfb.log"; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb gave no display"; cat "$work/xvfb.log"; exit 1; }
DISPLAY=:$(head -n1 "$work/display") "$@"

#!/usr/bin/env bash
# The demo as a newcomer runs it (examples/demo.sh, which the demo workflow runs). In a terminal
# of 80x30 the progress screen is still there, whole, seconds after rzpatch ended, and the diff
# follows only after Enter, also with no standard input, as cmake --workflow runs it; without a
# terminal the diff follows at once, and it is kept in inserted.diff either way. Arguments: rzpatch and the source directory. Without tmux it ends
# with 77, which ctest shows as skipped, and names the package; under CI (CI=true) with 1.
set -euo pipefail
rzpatch=$1
source=$(cd "$2" && pwd)
if ! command -v tmux >/dev/null; then
  echo "tmux not found: install tmux"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
work=$(mktemp -d)
server=rzdemo$$
trap 'tmux -L "$server" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
demo="sh '$source/examples/demo.sh' '$rzpatch' '$source/examples' '$work/demo'"

# Without a terminal: no wait, the diff on standard output.
timeout 20 sh -c "$demo" </dev/null >"$work/plain.txt" 2>&1 ||
  { echo "the demo without a terminal failed or waited:"; cat "$work/plain.txt"; exit 1; }
grep -q '^+.*CASE "RZ"' "$work/plain.txt" || { echo "no diff without a terminal"; exit 1; }
cmp -s <(sed -n '/^---/,$p' "$work/plain.txt") "$work/demo/inserted.diff" ||
  { echo "inserted.diff is not the diff shown"; exit 1; }

pane() { tmux -L "$server" capture-pane -p -t demo; }
wait_for() {  # TEXT: until the pane shows it, at most 20 seconds
  for _ in $(seq 200); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "the pane never showed '$1':"; pane; exit 1
}
rm -rf "$work/demo"
tmux -L "$server" -f /dev/null new-session -d -s demo -x 80 -y 30 \
  "env -u NO_COLOR TERM=xterm-256color $demo </dev/null; echo demo-ended-\$?; sleep 60"
for _ in $(seq 200); do [ -s "$work/demo/inserted.diff" ] && break; sleep 0.1; done
[ -s "$work/demo/inserted.diff" ] || { echo "rzpatch did not end in the pane:"; pane; exit 1; }
# Seconds after rzpatch ended the whole screen stands, its first and last rows too.
sleep 2
screen=$(pane)
for row in "The Quendarivolth Crew - Automated Source Editor! v1.o" "Patching VBBS.BAS" \
  "Finished!" "Copy VBBS.QV to Source Directory as VBBS.BAS and Compile!"; do
  grep -qF -- "$row" <<<"$screen" ||
    { echo "the screen lost '$row' before Enter:"; echo "$screen"; exit 1; }
done
! grep -q '^+' <<<"$screen" || { echo "the diff came before Enter:"; echo "$screen"; exit 1; }
grep -qF "Press Enter" <<<"$screen" || { echo "no Press Enter:"; echo "$screen"; exit 1; }
tmux -L "$server" send-keys -t demo Enter
wait_for "demo-ended-0"
tmux -L "$server" capture-pane -p -S -200 -t demo | grep -q '^+.*CASE "RZ"' ||
  { echo "no diff after Enter:"; pane; exit 1; }
echo "demo ok: the screen stays until Enter, the diff in inserted.diff"

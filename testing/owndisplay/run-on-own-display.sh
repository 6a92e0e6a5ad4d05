#!/usr/bin/env bash
# Runs a command on an X server of its own and returns its exit status. Tests that show windows move
# the keyboard focus and grab the pointer; on one shared display a window of another test can take
# the focus from under them. The server picks a free display number and goes with the command. So
# does a session bus of its own, unless the caller gave one: without it the first session-bus call of
# a Qt program autolaunches a bus daemon that outlives the command.
set -uo pipefail
fifo_dir=$(mktemp -d)
server=
cleanup() {
  if [[ -n "$server" ]]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$fifo_dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo_dir/display" >/dev/null 2>&1 &
server=$!
number=
read -r number <"$fifo_dir/display"
if [[ -z "$number" ]]; then
  echo "run-on-own-display: Xvfb gave no display" >&2
  exit 1
fi
if [[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
  DISPLAY=":$number" "$@"
else
  DISPLAY=":$number" dbus-run-session -- "$@"
fi

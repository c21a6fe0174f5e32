#!/bin/sh
# Runs a command, sends it SIGINT once the first line of its standard output has arrived
# (the sign that it is under way), and passes on its output and its exit status.
fifo=$(mktemp -u) || exit 99
mkfifo "$fifo" || exit 99
"$@" >"$fifo" &
pid=$!
exec 3<"$fifo"
rm -f "$fifo"
if IFS= read -r first <&3; then
  printf '%s\n' "$first"
  kill -INT "$pid"
fi
cat <&3
wait "$pid"

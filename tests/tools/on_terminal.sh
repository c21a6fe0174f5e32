#!/bin/sh
# Runs a command with a pseudo-terminal as its standard output and error (what a user at a
# terminal sees, both streams on one screen) and passes on what it printed, with its exit status.
command=""
for argument in "$@"; do
  command="$command '$(printf '%s' "$argument" | sed "s/'/'\\\\''/g")'"
done
exec script -qec "$command" /dev/null </dev/null

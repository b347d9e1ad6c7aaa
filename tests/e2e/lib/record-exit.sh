#!/bin/sh
# Started by WebKitWebDriver in place of the program: runs it and notes its pid and exit code,
# which the driver itself never reports, and keeps what it writes to standard error.
if [ -n "$QUORVANE_STDERR_FILE" ]; then
  "$QUORVANE_REAL_BINARY" "$@" 2>>"$QUORVANE_STDERR_FILE" &
else
  "$QUORVANE_REAL_BINARY" "$@" &
fi
child=$!
[ -n "$QUORVANE_PID_FILE" ] && echo "$child" > "$QUORVANE_PID_FILE"
trap 'kill -TERM "$child" 2>/dev/null' TERM INT
wait "$child"
code=$?
[ -n "$QUORVANE_EXIT_FILE" ] && echo "$code" > "$QUORVANE_EXIT_FILE"
exit "$code"

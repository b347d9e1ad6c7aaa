#!/bin/sh
# Started by WebKitWebDriver in place of the program: runs it and notes its pid and exit code,
# which the driver itself never reports.
"$QUORVANE_REAL_BINARY" "$@" &
child=$!
[ -n "$QUORVANE_PID_FILE" ] && echo "$child" > "$QUORVANE_PID_FILE"
trap 'kill -TERM "$child" 2>/dev/null' TERM INT
wait "$child"
code=$?
[ -n "$QUORVANE_EXIT_FILE" ] && echo "$code" > "$QUORVANE_EXIT_FILE"
exit "$code"

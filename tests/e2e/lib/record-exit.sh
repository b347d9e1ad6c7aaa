#!/bin/sh
# Started by WebKitWebDriver in place of the program: runs it and notes its pid and exit code,
# which the driver itself never reports, and keeps what it writes to standard error.
if [ -n "$QUORVANE_STDERR_FILE" ]; then
  "$QUORVANE_REAL_BINARY" "$@" 2>>"$QUORVANE_STDERR_FILE" &
else
  "$QUORVANE_REAL_BINARY" "$@" &
fi
child=$!
# Each note is written beside its name and then renamed, so a reader never sees it half made.
note() {
  echo "$2" > "$1.new" && mv -f "$1.new" "$1"
}
[ -n "$QUORVANE_PID_FILE" ] && note "$QUORVANE_PID_FILE" "$child"
trap 'kill -TERM "$child" 2>/dev/null' TERM INT
wait "$child"
code=$?
[ -n "$QUORVANE_EXIT_FILE" ] && note "$QUORVANE_EXIT_FILE" "$code"
exit "$code"

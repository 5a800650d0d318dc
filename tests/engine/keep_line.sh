#!/usr/bin/env bash
# keep_line.sh LINE_FILE COMMAND...: runs one engine run as CTest's test, and keeps its closing
# line ("<label>: N passed, M failed") in LINE_FILE, where CI shows it; ctest shows a test's
# output only when it fails. Exits as the run does.
set -uo pipefail
line_file=$1
shift
mkdir -p "$(dirname "$line_file")"
rm -f "$line_file"
"$@" 2>&1 | tee "$line_file.log"
status=${PIPESTATUS[0]}
grep -E '^[^ ]+: [0-9]+ passed, [0-9]+ failed$' "$line_file.log" | tail -n 1 >"$line_file"
[ -s "$line_file" ] || rm -f "$line_file"
exit "$status"

#!/usr/bin/env bash
# The shell commands README.md and CONTRIBUTING.md show, taken from the files
# themselves so that none goes stale. Each fenced sh block stands between two
# marker lines saying what CI does with it:
#
#   <!-- ci:build --> ... <!-- /ci:build -->   the README's first command
#   <!-- ci:test --> ... <!-- /ci:test -->     the README's second command
#   <!-- ci:run --> ... <!-- /ci:run -->       run as written, after those two
#   <!-- ci:check CMD --> ... <!-- /ci:check --> too long for CI, or needs what
#                                              CI lacks: CMD shows it would start
#
#   tools/readme-commands.sh list FILE...      every block with its marker
#   tools/readme-commands.sh run KIND FILE...  run the blocks marked ci:KIND
#   tools/readme-commands.sh run KIND --as FROM=TO FILE...
#                                              the same, with the path FROM read
#                                              as TO in the blocks naming it (a
#                                              checkout beside the clone that
#                                              CI has elsewhere)
#   tools/readme-commands.sh check FILE...     run the CMD of each ci:check
#
# A block runs from the repository root as `bash -e -c TEXT`, TEXT exactly as
# the file shows it. ci:run blocks get a scratch HOME, so that a block written
# for a reader's own folders (~/my-game) runs without touching the machine's;
# the user's cache (codecs, the Debian 11 root, the wine prefix) stays theirs.
# A shell block without markers is an error.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() {
	echo "usage: $0 list FILE... | run KIND [--as FROM=TO] FILE... | check FILE..." >&2
	exit 2
}

# Writes each block of FILE to DIR/NNN.sh and a line "NNN<TAB>FILE:LINE<TAB>KIND<TAB>CMD"
# to DIR/index; complains about shell blocks without markers.
extract() {
	awk -v file="$1" -v dir="$2" -v start="$3" '
		function fail(msg) { printf "readme-commands: %s:%d: %s\n", file, NR, msg > "/dev/stderr"; bad = 1; exit 1 }
		BEGIN { state = "text"; n = start }
		state == "text" && /^<!-- ci:[a-z]+( .*)? -->$/ {
			kind = $0; sub(/^<!-- ci:/, "", kind); sub(/ -->$/, "", kind)
			cmd = ""
			if (index(kind, " ")) { cmd = substr(kind, index(kind, " ") + 1); kind = substr(kind, 1, index(kind, " ") - 1) }
			state = "fence"; line = NR; next
		}
		state == "text" && /^[ \t]*```(sh|bash|shell|console)[ \t]*$/ { fail("shell block without a <!-- ci:... --> marker") }
		state == "text" && /^[ \t]*```/ { state = "other"; next }
		state == "other" && /^[ \t]*```[ \t]*$/ { state = "text"; next }
		state == "fence" {
			if ($0 !~ /^```sh$/) fail("marker ci:" kind " not followed by a ```sh block")
			n++; out = sprintf("%s/%03d.sh", dir, n); printf "" > out
			state = "block"; next
		}
		state == "block" && /^```$/ { close(out); state = "close"; next }
		state == "block" { print > out; next }
		state == "close" {
			if ($0 != "<!-- /ci:" kind " -->") fail("block of ci:" kind " not followed by <!-- /ci:" kind " -->")
			printf "%03d\t%s:%d\t%s\t%s\n", n, file, line, kind, cmd >> (dir "/index")
			state = "text"; next
		}
		END { if (!bad && state != "text" && state != "other") { printf "readme-commands: %s: unfinished block at the end\n", file > "/dev/stderr"; exit 1 } }
	' "$1"
}

[ $# -ge 1 ] || usage
action=$1
shift
kind=
from= to=
if [ "$action" = run ]; then
	[ $# -ge 1 ] || usage
	kind=$1
	shift
	if [ "${1:-}" = --as ]; then
		[ $# -ge 2 ] && [[ $2 == ?*=?* ]] || usage
		from=${2%%=*} to=${2#*=}
		shift 2
	fi
fi
[ $# -ge 1 ] || usage

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/index"
for f in "$@"; do
	extract "$f" "$work" "$(wc -l <"$work/index")"
done

case $action in
list)
	while IFS=$'\t' read -r n where k cmd; do
		echo "$where ci:$k${cmd:+ $cmd}"
		sed 's/^/    /' "$work/$n.sh"
	done <"$work/index"
	;;
run)
	found=0 named=0
	while IFS=$'\t' read -r n where k cmd; do
		[ "$k" = "$kind" ] || continue
		found=1
		text=$(cat "$work/$n.sh")
		if [ -n "$from" ] && [[ $text == *"$from"* ]]; then
			named=1
			text=${text//"$from"/"$to"}
			echo "readme-commands: $where, as written, with $from read as $to:"
		else
			echo "readme-commands: $where, as written:"
		fi
		sed 's/^/    /' "$work/$n.sh"
		start=$SECONDS
		if [ "$kind" = run ]; then
			scratch_home=$(mktemp -d)
			XDG_CACHE_HOME=${XDG_CACHE_HOME:-$HOME/.cache} HOME=$scratch_home bash -e -c "$text" </dev/null ||
				{ echo "readme-commands: $where failed" >&2; exit 1; }
			rm -rf "$scratch_home"
		else
			bash -e -c "$text" </dev/null ||
				{ echo "readme-commands: $where failed" >&2; exit 1; }
		fi
		echo "readme-commands: $where ran ($((SECONDS - start)) s)"
	done <"$work/index"
	if [ $found = 0 ]; then
		echo "readme-commands: no block marked ci:$kind in $*" >&2
		exit 1
	fi
	if [ -n "$from" ] && [ $named = 0 ]; then
		echo "readme-commands: no block marked ci:$kind names $from" >&2
		exit 1
	fi
	;;
check)
	while IFS=$'\t' read -r n where k cmd; do
		[ "$k" = check ] || continue
		if [ -z "$cmd" ]; then
			echo "readme-commands: $where: ci:check needs a command" >&2
			exit 1
		fi
		if ! bash -e -c "$cmd" >"$work/check.log" 2>&1 </dev/null; then
			cat "$work/check.log" >&2
			echo "readme-commands: $where: check failed: $cmd" >&2
			exit 1
		fi
		echo "readme-commands: $where starts ($cmd)"
	done <"$work/index"
	;;
*)
	usage
	;;
esac

#!/usr/bin/env bash
# Checks that a built libcorvane loads anywhere the engine runs: it needs only
# libc, libm and the loader, finds itself through $ORIGIN, and exports only
# the entry point.
set -euo pipefail

if [ $# -ne 1 ]; then
	echo "usage: $0 LIBRARY" >&2
	exit 2
fi
lib=$1
fail=0

dynamic=$(readelf -d "$lib")

while read -r needed; do
	case "$needed" in
	libc.so.6 | libm.so.6 | ld-linux-x86-64.so.2) ;;
	*)
		echo "$lib: unexpected NEEDED $needed"
		fail=1
		;;
	esac
done < <(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$dynamic")

runpath=$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
if [ "$runpath" != '$ORIGIN' ]; then
	echo "$lib: RUNPATH is '$runpath', expected '\$ORIGIN'"
	fail=1
fi
if grep -q '(RPATH)' <<<"$dynamic"; then
	echo "$lib: has an RPATH entry; only RUNPATH is expected"
	fail=1
fi

exported=$(nm -D --defined-only "$lib" | awk '{ print $NF }')
if [ "$exported" != corvane_library_init ]; then
	echo "$lib: exports"
	echo "$exported" | sed 's/^/  /'
	echo "expected only corvane_library_init"
	fail=1
fi

if [ $fail -eq 0 ]; then
	echo "$lib: linkage ok"
fi
exit $fail

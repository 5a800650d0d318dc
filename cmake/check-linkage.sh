#!/usr/bin/env bash
# Checks that a built libcorvane loads anywhere the engine runs: it needs only
# libc, libm and the loader, finds itself through $ORIGIN, exports only the
# entry point and, given MAX_GLIBC, asks for no newer glibc symbol version.
#
#   check-linkage.sh NM LIBRARY [MAX_GLIBC]    (NM: the target's nm)
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
	echo "usage: $0 NM LIBRARY [MAX_GLIBC]" >&2
	exit 2
fi
nm=$1
lib=$2
max_glibc=${3:-}
fail=0

dynamic=$(readelf -d "$lib")

while read -r needed; do
	case "$needed" in
	libc.so.6 | libm.so.6 | ld-linux-x86-64.so.2 | ld-linux-aarch64.so.1) ;;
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

# The highest glibc version in the library's version needs.
glibc=$(readelf -V --wide "$lib" |
	awk '/^Version needs section/ { needs = 1; next } /^Version/ { needs = 0 } needs' |
	grep -o 'Name: GLIBC_[0-9][0-9.]*' | sed 's/^Name: GLIBC_//' | sort -V | tail -n1)
if [ -n "$max_glibc" ] && [ -n "$glibc" ] &&
	[ "$(printf '%s\n%s\n' "$glibc" "$max_glibc" | sort -V | tail -n1)" != "$max_glibc" ]; then
	echo "$lib: needs GLIBC_$glibc, newer than GLIBC_$max_glibc; the symbols asking for more:"
	"$nm" -D --undefined-only "$lib" 2>/dev/null | grep -E '@GLIBC_' | sort -t@ -k2 -V | tail -n 10 | sed 's/^/  /' || true
	fail=1
fi

exported=$("$nm" -D --defined-only "$lib" | awk '{ print $NF }')
if [ "$exported" != corvane_library_init ]; then
	echo "$lib: exports"
	echo "$exported" | sed 's/^/  /'
	echo "expected only corvane_library_init"
	fail=1
fi

if [ $fail -eq 0 ]; then
	echo "$lib: linkage ok (highest glibc version needed: ${glibc:-none})"
fi
exit $fail

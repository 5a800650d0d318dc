#!/usr/bin/env bash
# Checks that a built Windows libcorvane loads on any Windows the engine runs
# on: it imports only the system's DLLs (no libgcc, libstdc++ or winpthread
# DLL to ship beside it) and exports only the entry point.
set -euo pipefail

if [ $# -ne 2 ]; then
	echo "usage: $0 OBJDUMP LIBRARY" >&2
	exit 2
fi
objdump=$1
lib=$2
fail=0

headers=$("$objdump" -p "$lib")

while read -r dll; do
	case "${dll,,}" in
	kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | advapi32.dll | bcrypt.dll | user32.dll | ntdll.dll) ;;
	*)
		echo "$lib: unexpected import of $dll"
		fail=1
		;;
	esac
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")

# The export name table: lines such as "	[   0] corvane_library_init".
exported=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' <<<"$headers")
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

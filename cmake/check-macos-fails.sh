#!/usr/bin/env bash
# cmake/check-macos.sh must refuse what macOS would: copies of a good universal
# library with one byte of the arm64 code changed, and with the x86_64 slice
# left out, each fail it with the fault named.
#
#   check-macos-fails.sh SIGNATURE_TOOL LIBSYSTEM_TBD MIN_MACOS LIBRARY
set -euo pipefail

if [ $# -ne 4 ]; then
	echo "usage: $0 SIGNATURE_TOOL LIBSYSTEM_TBD MIN_MACOS LIBRARY" >&2
	exit 2
fi
check=(bash "$(dirname "$0")/check-macos.sh" "$1" "$2" "$3")
lib=$4
name=$(basename "$lib")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# CASE EXPECTED FILE: the check fails on FILE and says EXPECTED.
expect_refused() {
	local output
	if output=$("${check[@]}" "$3" 2>&1); then
		echo "$1: the check passed"
		fail=1
	elif ! grep -qF -- "$2" <<<"$output"; then
		echo "$1: the check failed without '$2':"
		sed 's/^/  /' <<<"$output"
		fail=1
	else
		echo "$1: refused ($2)"
	fi
}

for arch in arm64 x86_64; do
	mkdir -p "$work/$arch"
	llvm-lipo-14 -thin "$arch" "$lib" -output "$work/$arch/$name"
done

expect_refused "the x86_64 slice left out" "holds 'arm64'" "$work/arm64/$name"

# The first byte of __text in the arm64 slice, inverted. (awk reads to the end: LLVM's tools
# fail on a closed pipe.)
offset=$(llvm-otool-14 -l "$work/arm64/$name" |
	awk '$1 == "sectname" { sect = $2 } sect == "__text" && $1 == "offset" && !found { print $2; found = 1 }')
byte=$(od -An -tu1 -j "$offset" -N1 "$work/arm64/$name" | tr -d ' ')
printf "\\x$(printf %02x $((byte ^ 0xff)))" | dd of="$work/arm64/$name" bs=1 seek="$offset" conv=notrunc status=none
mkdir -p "$work/changed"
llvm-lipo-14 -create "$work/arm64/$name" "$work/x86_64/$name" -output "$work/changed/$name"
expect_refused "a byte of code changed" "does not match its hash" "$work/changed/$name"

exit $fail

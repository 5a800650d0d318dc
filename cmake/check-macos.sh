#!/usr/bin/env bash
# Checks a universal macOS libcorvane without a Mac, slice by slice: both
# architectures are there, each asks for macOS MIN_MACOS at most, loads
# nothing but libSystem, is found by its @rpath name, exports only the entry
# point, needs no symbol that libSystem (Zig's stub of it, LIBSYSTEM_TBD) does
# not have, and carries an ad-hoc signature whose page hashes match
# (SIGNATURE_TOOL, tools/macho_signature.cpp). LLVM 14's tools read the file.
#
#   check-macos.sh SIGNATURE_TOOL LIBSYSTEM_TBD MIN_MACOS LIBRARY
set -euo pipefail

if [ $# -ne 4 ]; then
	echo "usage: $0 SIGNATURE_TOOL LIBSYSTEM_TBD MIN_MACOS LIBRARY" >&2
	exit 2
fi
signature_tool=$1
tbd=$2
min_macos=$3
lib=$4
name=$(basename "$lib")
fail=0

problem() {
	echo "$lib: $*"
	fail=1
}

archs=$(llvm-lipo-14 -archs "$lib" | tr ' ' '\n' | sort | xargs)
if [ "$archs" != "arm64 x86_64" ]; then
	problem "holds '$archs', expected arm64 and x86_64"
fi

# The symbols a tbd's exports give one target (arm64-macos, x86_64-macos).
tbd_symbols() {
	awk -v target="$1" '
		/^---/ { section = ""; key = ""; ok = 0; next }
		{
			if ($0 ~ /^[a-z]/) {
				section = $1
				ok = 0
			}
			line = $0
			gsub(/[][,'\'']/, " ", line)
			n = split(line, words, " ")
			for (i = 1; i <= n; i++) {
				word = words[i]
				if (word == "-") {
					continue
				}
				if (word ~ /:$/) {
					key = word
					if (key == "targets:") {
						ok = 0
					}
					continue
				}
				if (key == "targets:") {
					if (word == target) {
						ok = 1
					}
				} else if (ok && (section == "exports:" || section == "reexports:") &&
					(key == "symbols:" || key == "weak-symbols:" || key == "thread-local-symbols:")) {
					print word
				}
			}
		}' "$tbd" | sort -u
}

for arch in arm64 x86_64; do
	if ! grep -qw "$arch" <<<"$archs"; then
		continue
	fi
	headers=$(llvm-objdump-14 --macho --private-headers --arch="$arch" "$lib")

	# LC_BUILD_VERSION, as llvm-objdump names its fields.
	build=$(awk '$1 == "cmd" { cmd = $2 } cmd == "LC_BUILD_VERSION" && ($1 == "platform" || $1 == "minos") { printf "%s %s ", $1, $2 }' <<<"$headers")
	if [ "$build" != "platform macos minos $min_macos " ]; then
		problem "$arch: LC_BUILD_VERSION is '$build', expected macOS with minos $min_macos"
	fi

	# Every dylib load command, and the library's own name.
	loads=$(awk '$1 == "cmd" { cmd = $2 } $1 == "name" && cmd ~ /^LC_(LOAD|LOAD_WEAK|REEXPORT|LAZY_LOAD|LOAD_UPWARD)_DYLIB$/ { print $2 }' <<<"$headers" | xargs)
	if [ "$loads" != /usr/lib/libSystem.B.dylib ]; then
		problem "$arch: loads '$loads', expected /usr/lib/libSystem.B.dylib only"
	fi
	id=$(awk '$1 == "cmd" { cmd = $2 } $1 == "name" && cmd == "LC_ID_DYLIB" { print $2 }' <<<"$headers")
	if [ "$id" != "@rpath/$name" ]; then
		problem "$arch: install name '$id', expected @rpath/$name"
	fi

	# What dyld can find in it: the export trie, and the symbol table's external definitions.
	exported=$(llvm-objdump-14 --macho --exports-trie --arch="$arch" "$lib" | awk '/^0x/ { print $2 }' | xargs)
	if [ "$exported" != _corvane_library_init ]; then
		problem "$arch: exports '$exported', expected _corvane_library_init only"
	fi
	external=$(llvm-nm-14 --arch="$arch" -g --defined-only "$lib" | awk '{ print $NF }' | xargs)
	if [ "$external" != _corvane_library_init ]; then
		problem "$arch: external symbols '$external', expected _corvane_library_init only"
	fi

	missing=$(comm -23 <(llvm-nm-14 --arch="$arch" -u "$lib" | awk '{ print $NF }' | sort -u) <(tbd_symbols "$arch-macos"))
	if [ -n "$missing" ]; then
		problem "$arch: needs symbols libSystem does not have:" $missing
	fi
	undefined=$(llvm-nm-14 --arch="$arch" -u "$lib" | wc -l)
	echo "$lib: $arch: macOS $min_macos, libSystem only, $undefined symbols from it"
done

signature=$("$signature_tool" "$lib") || fail=1
sed "s|^|$lib: |" <<<"$signature"

if [ $fail -eq 0 ]; then
	echo "$lib: ok"
fi
exit $fail

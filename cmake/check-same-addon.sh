#!/usr/bin/env bash
# Checks that an addon built on godot-cpp is the addon this repository builds, for the one
# platform it was built for: the same files (licences and icons byte for byte), the same
# corvane.gdextension but for the other platforms' lines, and the same library names.
#
#   check-same-addon.sh OWN_ADDON GODOT_CPP_ADDON    (two addons/corvane folders)
set -euo pipefail

if [ $# -ne 2 ]; then
	echo "usage: $0 OWN_ADDON GODOT_CPP_ADDON" >&2
	exit 2
fi
own=$1
other=$2
fail=0
for dir in "$own" "$other"; do
	if [ ! -f "$dir/corvane.gdextension" ]; then
		echo "$dir: no corvane.gdextension"
		exit 1
	fi
done

# The platform is the one of the godot-cpp addon's libraries: linux.template_debug.x86_64 gives linux and x86_64.
platform_lines=$(sed -n 's/^\([a-z]*\)\.debug\.\([a-z0-9_]*\) = .*/\1 \2/p' "$other/corvane.gdextension" | sort -u)
if [ "$(wc -l <<<"$platform_lines")" -ne 1 ] || [ -z "$platform_lines" ]; then
	echo "$other/corvane.gdextension: not one platform's lines"
	exit 1
fi
read -r os arch <<<"$platform_lines"

# Every file but the other platforms' libraries.
files_of() {
	(cd "$1" && { find . -type f ! -path './bin/*'; find ./bin -type f -name "libcorvane.$os.*.$arch.*" 2>/dev/null || true; } | sed 's|^\./||' | sort)
}
if ! diff <(files_of "$own") <(files_of "$other") >/dev/null; then
	echo "the files differ (< $own, > $other):"
	diff <(files_of "$own") <(files_of "$other") || true
	fail=1
fi
while read -r file; do
	case $file in
	bin/* | corvane.gdextension) ;;
	*)
		if [ -f "$other/$file" ] && ! cmp -s "$own/$file" "$other/$file"; then
			echo "$file differs"
			fail=1
		fi
		;;
	esac
done < <(files_of "$own")

# corvane.gdextension: the own one without the other platforms' library lines.
this_platform() {
	awk -v os="$os" -v arch="$arch" '
		/^\[/ { section = $0 }
		section == "[libraries]" && /=/ && !($1 ~ "^" os "\\.(debug|release)\\." arch "$") { next }
		{ print }
	' "$1"
}
if ! diff <(this_platform "$own/corvane.gdextension") "$other/corvane.gdextension"; then
	echo "corvane.gdextension differs (< $own, > $other) but for the other platforms' lines"
	fail=1
fi
[ $fail -eq 0 ] && echo "the same addon for $os.$arch: $(files_of "$other" | wc -l) files"
exit $fail

#!/usr/bin/env bash
# A Debian 11 (bullseye) root, made with debootstrap from Debian's own
# packages, that builds the Linux libraries we ship: its gcc 10, static
# libstdc++ and glibc 2.31 keep them loading on glibc 2.31 and later.
#
#   tools/linux-root.sh --key              print the cache key
#   tools/linux-root.sh make ROOT          make ROOT, unless done
#   tools/linux-root.sh run ROOT DIR... -- COMMAND...
#                                          run COMMAND inside ROOT, with each
#                                          DIR seen at its own path there
#
# Needs root (debootstrap, chroot and a private mount namespace): as another
# user it asks sudo, and runs COMMAND inside as that user, so that what it
# writes in the build tree stays the user's.
set -euo pipefail

if [ "$(id -u)" -ne 0 ] && [ "${1:-}" != --key ]; then
	exec sudo CORVANE_ROOT_USER="$(id -u):$(id -g)" "$0" "$@"
fi
user=${CORVANE_ROOT_USER:-0:0}

suite=bullseye
mirror=${CORVANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
# xz-utils for dpkg-source on the codecs' sources; googletest for the ARM64 suite.
packages=build-essential,cmake,pkg-config,xz-utils,googletest,g++-aarch64-linux-gnu

# What makes the root: edits elsewhere in this script do not call for a new one.
key() {
	echo "$suite-$(echo "$suite $packages $mirror" | sha256sum | cut -c1-12)"
}

make_root() {
	local root
	root=$(realpath -m "$1")
	mkdir -p "$(dirname "$root")"
	exec 9>"$root.lock"
	if ! flock -n 9; then
		echo "linux-root.sh: waiting for another build of $root" >&2
		flock 9
	fi
	if [ -f "$root/.complete" ]; then
		return
	fi
	if ! command -v debootstrap >/dev/null; then
		echo "linux-root.sh: debootstrap is missing; run tools/install-deps.sh" >&2
		exit 1
	fi
	rm -rf "$root"
	echo "linux-root.sh: making a $suite root in $root (a few minutes, once)" >&2
	local log="$root.log"
	# In a mount namespace of its own, so that what it mounts inside goes with it.
	if ! unshare --mount --propagation private debootstrap --variant=minbase --include="$packages" "$suite" "$root" "$mirror" >"$log" 2>&1; then
		tail -n 30 "$log" >&2
		echo "linux-root.sh: debootstrap failed; full log in $log" >&2
		exit 1
	fi
	# Nothing inside needs the downloaded archives.
	rm -rf "$root"/var/cache/apt/archives/*.deb
	touch "$root/.complete"
}

# A private mount namespace: the bind mounts vanish with the command.
run_in_root() {
	local root=$1
	shift
	local dirs=()
	while [ $# -gt 0 ] && [ "$1" != -- ]; do
		dirs+=("$(realpath "$1")")
		shift
	done
	if [ $# -lt 2 ]; then
		echo "usage: $0 run ROOT DIR... -- COMMAND..." >&2
		exit 2
	fi
	shift
	# shellcheck disable=SC2016
	CORVANE_ROOT_USER=$user exec unshare --mount --propagation private bash -c '
		set -e
		root=$1 count=$2
		shift 2
		mount --bind /dev "$root/dev"
		mount -t proc proc "$root/proc"
		for ((i = 0; i < count; i++)); do
			mkdir -p "$root$1"
			mount --bind "$1" "$root$1"
			shift
		done
		exec chroot --userspec="$CORVANE_ROOT_USER" "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp LANG=C.UTF-8 \
			sh -c "cd \"\$0\" 2>/dev/null || cd /; exec \"\$@\"" "$PWD" "$@"
	' run "$root" "${#dirs[@]}" "${dirs[@]}" "$@"
}

case "${1:-}" in
--key)
	key
	;;
make)
	[ $# -eq 2 ] || { echo "usage: $0 make ROOT" >&2; exit 2; }
	make_root "$2"
	;;
run)
	[ $# -ge 2 ] || { echo "usage: $0 run ROOT DIR... -- COMMAND..." >&2; exit 2; }
	root=$(realpath "$2")
	shift 2
	if [ ! -f "$root/.complete" ]; then
		echo "linux-root.sh: $root is not made yet" >&2
		exit 1
	fi
	run_in_root "$root" "$@"
	;;
*)
	echo "usage: $0 --key | make ROOT | run ROOT DIR... -- COMMAND..." >&2
	exit 2
	;;
esac

#!/usr/bin/env bash
# wine-run.sh WINE PROGRAM [ARGS...]: runs a Windows program under wine, quietly,
# in a prefix of its own (created on first use; the first start takes a while).
set -euo pipefail
wine=$1
shift
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane/wine}
# No Mono or Gecko install prompts when the prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# wine makes the prefix, not the folders above it.
mkdir -p "$(dirname "$WINEPREFIX")"
exec "$wine" "$@"

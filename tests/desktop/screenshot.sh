#!/usr/bin/env bash
# The README's picture: the real window with a real document (docs/ejemplo.md), saved once the
# page has rendered it. scripts/screenshot runs this under a virtual display and copies the
# picture to docs/screenshot.png.
#   screenshot.sh TESSURO DOCUMENT OUTPUT.png
set -euo pipefail
tessuro=$1 document=$2 output=$3
if [ -z "${DISPLAY:-}" ]; then
  echo "SKIP: needs a display (scripts/test runs the tests under xvfb-run)"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$(dirname "$output")"
rm -f "$output"
HOME="$scratch" XDG_CACHE_HOME="$scratch/cache" TESSURO_SNAPSHOT="$output" TESSURO_SNAPSHOT_RENDERED=1 \
  "$tessuro" "$document"
dims=$(od -An -j16 -N8 -tu1 "$output" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
[ "$dims" = "1180x850" ] || { echo "the picture is $dims"; exit 1; }
echo "screenshot: $output ($dims)"

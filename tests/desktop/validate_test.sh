#!/usr/bin/env bash
# The desktop entry, the AppStream metadata, the man page and the icons are valid.
#   validate_test.sh DATA_SOURCE_DIR ICON_DIR APP_ID TESSURO
set -euo pipefail
data=$1 icons=$2 id=$3 tessuro=$4

desktop-file-validate "$data/$id.desktop"
appstreamcli validate --no-net "$data/$id.metainfo.xml"
grep -qx "Exec=tessuro %f" "$data/$id.desktop"
grep -qx "MimeType=text/markdown;text/x-markdown;" "$data/$id.desktop"
grep -qx "Icon=$id" "$data/$id.desktop"

# The man page formats without a warning and names every form that --help names.
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$data/tessuro.1" 2>&1 >/dev/null || true)
[ -z "$warnings" ] || { echo "man: $warnings"; exit 1; }
manual=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$data/tessuro.1" 2>/dev/null | sed 's/  */ /g')
while IFS= read -r form; do
  grep -qF -- "$form" <<<"$manual" || { echo "the man page lacks: $form"; exit 1; }
done < <("$tessuro" --help | sed -n 's/^\(Uso:\)\{0,1\} *\(tessuro.*\)$/\2/p')

# The icons: every size of the icon theme as PNG of that size, and the SVG.
for size in 16 24 32 48 64 128 256; do
  png="$icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$png" ] || { echo "missing $png"; exit 1; }
  dims=$(od -An -j16 -N8 -tu1 "$png" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
  [ "$dims" = "${size}x${size}" ] || { echo "$png is $dims"; exit 1; }
done
svg="$icons/hicolor/scalable/apps/$id.svg"
grep -q '<svg' "$svg" && grep -q 'viewBox="0 0 32 32"' "$svg"
echo "desktop files: ok"

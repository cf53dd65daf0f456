#!/usr/bin/env bash
# tessuro --help and --version answer without any display and end with 0.
#   help_test.sh TESSURO VERSION
set -euo pipefail
tessuro=$1 version=$2
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$tessuro" --help)
for form in "tessuro [documento.md]" "tessuro --self-test [carpeta]" \
            "tessuro --self-test-web documento.md [carpeta]" "tessuro --help" "tessuro --version"; do
  grep -qF -- "$form" <<<"$out" || { echo "--help no nombra: $form"; exit 1; }
done
got=$(env -u DISPLAY -u WAYLAND_DISPLAY "$tessuro" --version)
[ "$got" = "tessuro $version" ] || { echo "--version: '$got'"; exit 1; }
echo "help and version: ok"

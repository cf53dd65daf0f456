#!/usr/bin/env bash
# The Debian package: built with CPack, clean under lintian (no error, no warning), installed
# on this machine, "tessuro --version" and a window from the installed files, then removed.
# The package is always removed again, and a tessuro package that this test did not install
# is never touched (the test skips).
#   deb_test.sh BUILD_DIR APP_ID VERSION
set -euo pipefail
build=$1 id=$2 version=$3
marker=/var/tmp/tessuro-deb-test.installed   # says that an installed tessuro is this test's

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif sudo -n true 2>/dev/null; then
  sudo=(sudo -n)
else
  echo "SKIP: installing a package needs root or sudo without a password"
  exit 77
fi
installed() { dpkg-query -W -f='${db:Status-Abbrev}' tessuro 2>/dev/null | grep -q '^ii'; }
if installed || dpkg-query -W tessuro >/dev/null 2>&1; then
  if [ -f "$marker" ]; then
    echo "removing the package a stopped run of this test left installed"
    "${sudo[@]}" dpkg --purge tessuro >/dev/null
    "${sudo[@]}" rm -f "$marker"
  else
    echo "SKIP: a tessuro package is installed already; this test leaves it alone"
    exit 77
  fi
fi

scratch=$(mktemp -d)
cleanup() {
  if [ -f "$marker" ]; then
    "${sudo[@]}" dpkg --purge tessuro >/dev/null || true
    "${sudo[@]}" rm -f "$marker"
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null
deb="$scratch/package/tessuro_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "cpack wrote no $deb"; ls "$scratch/package"; exit 1; }
dpkg-deb -c "$deb" > "$scratch/contents.txt"
for file in usr/bin/tessuro usr/libexec/tessuro/tessuro-window usr/libexec/tessuro/tessuro-convert \
            usr/libexec/tessuro/libtessuro-pdf.so usr/libexec/tessuro/libtessuro-pictures.so "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
            usr/share/man/man1/tessuro.1.gz "usr/share/icons/hicolor/scalable/apps/$id.svg" \
            "usr/share/icons/hicolor/48x48/apps/$id.png" usr/share/doc/tessuro/copyright; do
  grep -q " \./$file\$" "$scratch/contents.txt" || { echo "the package lacks $file"; exit 1; }
done
dpkg-deb -f "$deb" Depends | grep -q 'libwebkit2gtk-4.1-0' || { echo "no dependencies from the shared libraries"; exit 1; }
# Errors and warnings fail; the pedantic and informational tags are printed for a person.
status=0
lintian --fail-on error,warning --display-info "$deb" >"$scratch/lintian.txt" 2>&1 || status=$?
grep -v 'running with root privileges' "$scratch/lintian.txt" || true
[ "$status" -eq 0 ] || { echo "lintian found errors or warnings"; exit 1; }

"${sudo[@]}" touch "$marker"
"${sudo[@]}" dpkg -i "$deb" >/dev/null
installed || { echo "the package did not install"; exit 1; }
[ "$(/usr/bin/tessuro --version)" = "tessuro $version" ] || { echo "/usr/bin/tessuro --version failed"; exit 1; }
[ -f "/usr/share/applications/$id.desktop" ] && [ -f "/usr/share/icons/hicolor/scalable/apps/$id.svg" ]

if [ -n "${DISPLAY:-}" ]; then
  printf '# Desde el paquete\n\nInstalado con dpkg.\n' > "$scratch/paquete.md"
  HOME="$scratch/home" XDG_CACHE_HOME="$scratch/home/.cache" TESSURO_SNAPSHOT="$scratch/ventana.png" \
    TESSURO_SNAPSHOT_RENDERED=1 /usr/bin/tessuro "$scratch/paquete.md"
  [ -s "$scratch/ventana.png" ] || { echo "the installed tessuro showed no window"; exit 1; }
  echo "window of the installed package: ok"
else
  echo "no display: the window of the installed package is not opened"
fi

"${sudo[@]}" dpkg --purge tessuro >/dev/null
"${sudo[@]}" rm -f "$marker"
! installed && [ ! -e /usr/bin/tessuro ] || { echo "the package was not removed"; exit 1; }
echo "deb package: built, lintian clean, installed, run and removed"

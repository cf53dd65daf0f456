#!/usr/bin/env bash
# A DESTDIR install into a scratch folder places every file; with XDG_DATA_DIRS pointing at
# it, the desktop names Tessuro as the default for Markdown, and "gio open file.md" (with a
# session bus) opens the installed executable's window titled "file.md — Tessuro".
#   install_test.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1 id=$2
scratch=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null
usr="$scratch/root/usr"
for file in bin/tessuro libexec/tessuro/tessuro-window libexec/tessuro/tessuro-convert libexec/tessuro/libtessuro-pdf.so libexec/tessuro/libtessuro-pictures.so \
            share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
            share/man/man1/tessuro.1.gz share/icons/hicolor/scalable/apps/$id.svg \
            share/icons/hicolor/16x16/apps/$id.png share/icons/hicolor/48x48/apps/$id.png \
            share/icons/hicolor/256x256/apps/$id.png share/doc/tessuro/copyright share/doc/tessuro/changelog.gz; do
  [ -e "$usr/$file" ] || { echo "not installed: $file"; exit 1; }
done
desktop-file-validate "$usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml" >/dev/null
[ "$("$usr/bin/tessuro" --version)" = "$("$build/tessuro" --version)" ]
# The installed converter finds its helper and its PDF engine.
printf '# Instalado\n\n$x^2$\n' > "$scratch/convertir.md"
"$usr/bin/tessuro" --export "$scratch/convertir.md" -o "$scratch/convertir.pdf" 2>/dev/null
[ "$(head -c 5 "$scratch/convertir.pdf")" = "%PDF-" ] || { echo "the installed tessuro --export wrote no PDF"; exit 1; }

# A desktop of its own: home, configuration and cache in the scratch folder.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_CACHE_HOME="$scratch/home/.cache" XDG_CONFIG_DIRS="$scratch/etc/xdg"
export XDG_DATA_DIRS="$usr/share:/usr/local/share:/usr/share"
export PATH="$usr/bin:$PATH"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_DIRS"
update-desktop-database "$usr/share/applications"
default=$(xdg-mime query default text/markdown)
[ "$default" = "$id.desktop" ] || { echo "xdg-mime query default text/markdown: '$default'"; exit 1; }
echo "xdg-mime: $default"

if [ -z "${DISPLAY:-}" ]; then
  echo "SKIP: gio open needs a display (scripts/test runs the tests under xvfb-run)"
  exit 77
fi
printf '# Abierto desde el escritorio\n\nCon **gio open**.\n' > "$scratch/file.md"
# The launcher hands the window to its helper program, whose process the window is.
export TESSURO_INSTALLED="$usr/libexec/tessuro/tessuro-window" DOCUMENT="$scratch/file.md"
# Everything inside one session bus: open, find the window, check whose it is, close it. The
# bus may have started services for the window (the accessibility bus and registry) that outlive
# it: the session runs in a process session of its own, which is ended afterwards, and writes to
# a file, so that nothing left behind holds this test's output open.
setsid --wait dbus-run-session -- bash -euo pipefail -c '
  gio open "$DOCUMENT"
  window=""
  for _ in $(seq 1 240); do
    window=$(xwininfo -root -tree | grep -F "\"file.md — Tessuro\"" | awk "{ print \$1 }" | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.25
  done
  [ -n "$window" ] || { echo "no window titled \"file.md — Tessuro\" appeared"; exit 1; }
  pid=$(xprop -id "$window" _NET_WM_PID | awk "{ print \$3 }")
  exe=$(readlink "/proc/$pid/exe")
  kill "$pid"
  [ "$exe" = "$TESSURO_INSTALLED" ] || { echo "the window belongs to $exe"; exit 1; }
  echo "gio open: window \"file.md — Tessuro\" of $exe"
' > "$scratch/session.log" 2>&1 < /dev/null &
session=$!
status=0
wait "$session" || status=$?
kill -- -"$session" 2>/dev/null || true
cat "$scratch/session.log"
exit "$status"

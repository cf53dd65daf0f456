#!/usr/bin/env bash
# scripts/install-deps against a fake dpkg-query and apt-get: the run layer leaves the test
# packages alone, an installed equivalent (-nogui LibreOffice) is never replaced, npm comes
# only when the npm command is missing, and nothing at all is asked of apt when nothing is
# missing.
#   install_deps_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin="$scratch/bin"
mkdir -p "$bin"
for tool in awk bash cat dirname env grep id sed tr; do ln -s "$(command -v "$tool")" "$bin/$tool"; done

# dpkg-query: every package asked about is installed, except those in $FAKE_MISSING.
cat > "$bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
for arg in "$@"; do
  case "$arg" in -W|-f=*) continue ;; esac
  if [[ " $FAKE_MISSING " == *" $arg "* ]]; then echo "un $arg"; else echo "ii $arg"; fi
done
FAKE
# apt-get: records what it was asked.
cat > "$bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >> "$FAKE_LOG"
FAKE
chmod +x "$bin/dpkg-query" "$bin/apt-get"
with_node() { printf '#!/bin/sh\n' > "$bin/$1"; chmod +x "$bin/$1"; }

run() {  # run LABEL MISSING [install-deps arguments]
  local label=$1 missing=$2
  shift 2
  : > "$scratch/log"
  FAKE_MISSING="$missing" FAKE_LOG="$scratch/log" PATH="$bin" "$bin/bash" "$source_dir/scripts/install-deps" "$@" \
    2>/dev/null || { echo "$label: install-deps failed"; exit 1; }
}
expect_installs() {  # expect_installs LABEL "packages of the install line" (empty: apt not asked)
  local got
  got=$(grep '^install' "$scratch/log" | sed 's/^install -y -q --no-install-recommends //' | tr '\n' '/' || true)
  [ "$got" = "$2" ] || { echo "$1: apt-get install '$got', expected '$2'"; exit 1; }
  if [ -z "$2" ] && [ -s "$scratch/log" ]; then echo "$1: apt was asked: $(cat "$scratch/log")"; exit 1; fi
}

with_node node; with_node npm
run "nothing missing" ""
expect_installs "nothing missing" ""
run "nothing missing, tests" "" --tests
expect_installs "nothing missing, tests" ""

# A machine with the -nogui LibreOffice: the tests layer keeps it.
run "-nogui LibreOffice" "libreoffice-writer libreoffice-math" --tests
expect_installs "-nogui LibreOffice" ""
# Neither variant: the full one comes, and only with --tests.
run "no LibreOffice, run" "libreoffice-writer libreoffice-writer-nogui pandoc"
expect_installs "no LibreOffice, run" ""
run "no LibreOffice, tests" "libreoffice-writer libreoffice-writer-nogui pandoc" --tests
expect_installs "no LibreOffice, tests" "libreoffice-writer pandoc/"
# The run layer installs what building needs.
run "run layer" "cmake libwebkit2gtk-4.1-dev"
expect_installs "run layer" "cmake libwebkit2gtk-4.1-dev/"

# Debian's nodejs without npm: npm alone. No node at all: nodejs, then npm if still missing.
rm "$bin/npm"
run "node without npm" ""
expect_installs "node without npm" "npm/"
rm "$bin/node"
run "no node" "nodejs"
expect_installs "no node" "nodejs/npm/"
echo "install-deps: ok"

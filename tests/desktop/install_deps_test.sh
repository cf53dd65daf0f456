#!/usr/bin/env bash
# scripts/install-deps against a fake dpkg-query and apt-get: the run layer leaves the test
# packages alone, an installed equivalent (-nogui LibreOffice) is never replaced, npm comes
# only when the npm command is missing, nothing at all is asked of apt when nothing is
# missing, packages dpkg has never heard of (a fresh machine) are installed, and a failing
# apt ends the script with a line that names what it could not install.
#   install_deps_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin="$scratch/bin"
mkdir -p "$bin"
for tool in awk bash cat dirname env grep id sed tr; do ln -s "$(command -v "$tool")" "$bin/$tool"; done

# The real dpkg-query lists what it knows and exits 1 when any name was never known to it;
# the fake below must answer the same way.
if command -v dpkg-query >/dev/null 2>&1; then
  status=0
  out=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' tessuro-no-such-package-0 2>/dev/null) || status=$?
  [ "$status" -eq 1 ] && [ -z "$out" ] \
    || { echo "the real dpkg-query answered an unknown name with status $status and '$out'"; exit 1; }
fi

# dpkg-query: every package asked about is installed, except those in $FAKE_MISSING (known to
# dpkg, not installed) and $FAKE_UNKNOWN (never known: not listed, and the exit status is 1).
cat > "$bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
status=0
for arg in "$@"; do
  case "$arg" in -W|-f=*) continue ;; esac
  if [[ " $FAKE_UNKNOWN " == *" $arg "* ]]; then
    echo "dpkg-query: no packages found matching $arg" >&2; status=1
  elif [[ " $FAKE_MISSING " == *" $arg "* ]]; then echo "un $arg"; else echo "ii $arg"; fi
done
exit $status
FAKE
# apt-get: records what it was asked; with $FAKE_APT_FAIL it fails as apt does for a name it
# cannot find.
cat > "$bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >> "$FAKE_LOG"
if [ -n "${FAKE_APT_FAIL:-}" ] && [[ " $* " == *" install "* ]]; then
  echo "E: Unable to locate package $FAKE_APT_FAIL" >&2; exit 100
fi
exit 0
FAKE
chmod +x "$bin/dpkg-query" "$bin/apt-get"
with_node() { printf '#!/bin/sh\n' > "$bin/$1"; chmod +x "$bin/$1"; }

run() {  # run LABEL MISSING [install-deps arguments]; $FAKE_UNKNOWN, $FAKE_APT_FAIL pass through
  local label=$1 missing=$2
  shift 2
  : > "$scratch/log"
  FAKE_MISSING="$missing" FAKE_LOG="$scratch/log" PATH="$bin" "$bin/bash" "$source_dir/scripts/install-deps" "$@" \
    2>"$scratch/err" || { echo "$label: install-deps failed: $(cat "$scratch/err")"; exit 1; }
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

# A fresh machine: dpkg has never heard of most packages. They are installed, not skipped, and
# the script goes on past dpkg-query's status.
FAKE_UNKNOWN="cmake pandoc libreoffice-writer libreoffice-writer-nogui" run "fresh machine" "" --tests
expect_installs "fresh machine" "cmake libreoffice-writer pandoc/"

# apt cannot install: the script fails, and says which packages before apt's own message.
: > "$scratch/log"
if FAKE_APT_FAIL=pandoc FAKE_MISSING="pandoc" FAKE_LOG="$scratch/log" PATH="$bin" \
     "$bin/bash" "$source_dir/scripts/install-deps" --tests 2>"$scratch/err"; then
  echo "apt failing: install-deps exited 0"; exit 1
fi
grep -q "E: Unable to locate package pandoc" "$scratch/err" || { echo "apt failing: apt's message is lost"; exit 1; }
grep -E "^install-deps: " "$scratch/err" | grep -v ": installing" | grep -q pandoc \
  || { echo "apt failing: no line names the packages: $(cat "$scratch/err")"; exit 1; }

# Debian's nodejs without npm: npm alone. No node at all: nodejs, then npm if still missing.
rm "$bin/npm"
run "node without npm" ""
expect_installs "node without npm" "npm/"
rm "$bin/node"
run "no node" "nodejs"
expect_installs "no node" "nodejs/npm/"
echo "install-deps: ok"

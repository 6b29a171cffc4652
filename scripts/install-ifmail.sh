#!/usr/bin/env bash
# Takes the programs of Debian's FidoNet-Internet gateway ifmail (package
# ifgate) out of the package into build/tools/ifmail (or the directory
# given), for the interop test: installing the package would pull in a mail
# transfer agent and a news server. The programs are set-user-ID to the
# package's "ftn" user; the copy drops that, so it runs as whoever runs the
# tests and writes in their temporary directories. Its library comes from
# scripts/install-packages.sh libgdbm-compat4.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-build/tools/ifmail}
programs=("$target/usr/lib/ifmail/ifmail" "$target/usr/lib/ifmail/iftoss")
if [ -x "${programs[0]}" ] && [ -x "${programs[1]}" ]; then exit 0; fi

download=$(mktemp -d)
trap 'rm -rf "$download"' EXIT
# apt-get download as root writes as the _apt user where it can.
chmod 777 "$download"
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
if ! (cd "$download" && apt-get download -q ifgate); then
  $sudo apt-get update -q
  (cd "$download" && apt-get download -q ifgate)
fi
mkdir -p "$target"
dpkg-deb -x "$download"/ifgate_*.deb "$target"
chmod u-s,g-s,a+rx "${programs[@]}"
for program in "${programs[@]}"; do
  [ -x "$program" ] || { echo "install-ifmail: $program missing from the package" >&2; exit 1; }
done

#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB, Release, without the tests) in
# build/package/ and checks it with lintian: any error or warning fails,
# hardening warnings (fortify, bindnow, PIE) among them.
set -euo pipefail
cd "$(dirname "$0")/.."

# dpkg-dev gives dpkg-shlibdeps, from which cpack takes the Depends line.
scripts/install-packages.sh cmake g++ make nlohmann-json3-dev libxml2-dev dpkg-dev lintian

build=${BUILD_DIR:-build/package}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKOBU_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
rm -f "$build"/kobu-e_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/kobu-e_*.deb)
# lintian warns that it runs as root (CI does); that line is not a finding.
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2)
echo "$(basename "$deb"): lintian found no error and no warning"

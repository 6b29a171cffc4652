#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test.
# KOBU_WERROR=ON makes every warning of the build an error (as CI builds).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh cmake g++ make libgtest-dev crashmail nlohmann-json3-dev libxml2-dev \
  libgdbm-compat4
scripts/install-ifmail.sh

build=${BUILD_DIR:-build/test}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOBU_WERROR="${KOBU_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build" && ctest --output-on-failure -j"$(nproc)"

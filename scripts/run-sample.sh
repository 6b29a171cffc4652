#!/usr/bin/env bash
# Builds the programs and runs the request processor on the sample BBS in a
# scratch directory (./scratch/sample-bbs), then shows what it printed.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKOBU_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)" >/dev/null

bbs="$top/scratch/sample-bbs"
rm -rf "$bbs"
mkdir -p "$bbs/netmail" "$bbs/db/cooking"
cat >"$bbs/KOBU_E.CFG" <<'CFG'
2,250,101,0 ; our address: zone, net, node, point
.\KOBU_E.LOG
.\KOBU_E.LNG
.\NETMAIL\
5,5
Sample BBS
Sam
Sysop
""
1
.\DB\COOKING\,COOKING,"Sample recipes",Y,Y
CFG
printf '0\r\n' >"$bbs/db/cooking/KOBU_ET.MAX"
printf '0\r\n' >"$bbs/db/cooking/KOBU_EC.MAX"

cd "$bbs"
"$top/build/release/KOBU_E" .\\KOBU_E.CFG /NOCAT || echo "(KOBU_E ended with status $?)"

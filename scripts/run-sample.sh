#!/usr/bin/env bash
# Builds the three programs and runs the sample BBS in a scratch directory
# (./scratch/sample-bbs): imports the sample recipes into two databases,
# builds their indexes, drops two request messages into the netmail
# directory, answers them and shows the replies.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
bin="$top/build/release"

cmake -S . -B "$bin" -DCMAKE_BUILD_TYPE=Release -DKOBU_TESTS=OFF >/dev/null
cmake --build "$bin" -j"$(nproc)" >/dev/null

bbs="$top/scratch/sample-bbs"
rm -rf "$bbs"
mkdir -p "$bbs/netmail" "$bbs/db/cooking" "$bbs/db/desserts"
cp examples/KOBU_E.CFG examples/KOBU_E.LNG "$bbs/"
cd "$bbs"

echo "== Importing the sample recipes"
"$bin/KOBUEIMP" ./db/cooking/ "$top/examples/recipes/cooking.mmf"
"$bin/KOBUEIMP" ./db/desserts/ "$top/examples/recipes/desserts.mmf"

echo "== Building the indexes (KOBUEMNT)"
"$bin/KOBUEMNT" >kobuemnt.out
cat KOBU_E.LOG

echo "== Two requests arrive"
cp "$top"/examples/netmail/*.msg netmail/
ls netmail

echo "== Answering them (KOBU_E)"
"$bin/KOBU_E" ./KOBU_E.CFG /NOCAT

show_message() {  # the header fields and the text of a stored message
  local file=$1
  printf '\n----- %s\n' "$file"
  printf 'From:    %s\n' "$(head -c 36 "$file" | tr -d '\0')"
  printf 'To:      %s\n' "$(head -c 72 "$file" | tail -c 36 | tr -d '\0')"
  printf 'Subject: %s\n' "$(head -c 144 "$file" | tail -c 72 | tr -d '\0')"
  printf 'Date:    %s\n\n' "$(head -c 164 "$file" | tail -c 20 | tr -d '\0')"
  tail -c +191 "$file" | tr -d '\0' | tr '\001' '@' | tr -d '\n' | tr '\r' '\n'
}

echo
echo "== The replies written to the netmail directory"
for reply in $(ls netmail | sort -n); do
  case "$reply" in 2.msg|3.msg) continue ;; esac
  show_message "netmail/$reply"
done

#!/usr/bin/env bash
# Builds the three programs and runs the sample BBS in a scratch directory
# (./scratch/sample-bbs): imports the sample recipes into two databases
# (Meal-Master text in code page 437, one file in UTF-8 and one web recipe
# in JSON-LD), builds their indexes, drops three request messages into the
# netmail directory, answers them and shows the replies. The replies hold
# code page 437, as FidoNet readers expect; they are shown converted to
# UTF-8, and the bytes of the two recipes from UTF-8 and JSON-LD are shown
# as they are in the reply.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
bin="$top/build/release"

# What the build needs (the importer reads web recipes with nlohmann-json and
# libxml2), installed with apt-get when missing.
scripts/install-packages.sh cmake g++ make nlohmann-json3-dev libxml2-dev

cmake -S . -B "$bin" -DCMAKE_BUILD_TYPE=Release -DKOBU_TESTS=OFF >/dev/null
cmake --build "$bin" -j"$(nproc)" >/dev/null

bbs="$top/scratch/sample-bbs"
rm -rf "$bbs"
mkdir -p "$bbs/netmail" "$bbs/db/cooking" "$bbs/db/desserts"
cp examples/KOBU_E.CFG examples/KOBU_E.LNG "$bbs/"
cd "$bbs"

echo "== Importing the sample recipes"
"$bin/KOBUEIMP" ./db/cooking/ "$top/examples/recipes/cooking.mmf" \
  "$top/examples/recipes/kasespatzle.json"
"$bin/KOBUEIMP" ./db/desserts/ "$top/examples/recipes/desserts.mmf" \
  "$top/examples/recipes/creme-brulee-utf8.mmf"

echo "== Building the indexes (KOBUEMNT)"
"$bin/KOBUEMNT" >kobuemnt.out
cat KOBU_E.LOG

echo "== Three requests arrive"
cp "$top"/examples/netmail/*.msg netmail/
ls netmail

echo "== Answering them (KOBU_E)"
"$bin/KOBU_E" ./KOBU_E.CFG /NOCAT

show_message() {  # the header fields and the text of a stored message
  local file=$1
  printf '\n----- %s\n' "$file"
  printf 'From:    %s\n' "$(head -c 36 "$file" | tr -d '\0')"
  printf 'To:      %s\n' "$(head -c 72 "$file" | tail -c 36 | tr -d '\0')"
  printf 'Subject: %s\n' "$(head -c 144 "$file" | tail -c 72 | tr -d '\0' | iconv -f CP437 -t UTF-8)"
  printf 'Date:    %s\n\n' "$(head -c 164 "$file" | tail -c 20 | tr -d '\0')"
  tail -c +191 "$file" | tr -d '\0' | tr '\001' '@' | tr -d '\n' | tr '\r' '\n' |
    iconv -f CP437 -t UTF-8
}

echo
echo "== The replies written to the netmail directory"
for reply in $(ls netmail | sort -n); do
  case "$reply" in 2.msg|3.msg|4.msg) continue ;; esac
  show_message "netmail/$reply"
done

echo
echo "== The title lines of the two recipes read from UTF-8 and JSON-LD, as bytes"
echo "   (code page 437: e grave 8a, u circumflex 96, e acute 82, a umlaut 84)"
for reply in $(ls netmail | sort -n); do
  case "$reply" in 2.msg|3.msg|4.msg) continue ;; esac
  { tr '\r' '\n' <"netmail/$reply" | LC_ALL=C grep -a -E '^    Title: (CR.ME|K.SESP)' || true; } |
    while IFS= read -r line; do
      printf '%s\n' "$line" | iconv -f CP437 -t UTF-8
      printf '%s' "$line" | od -An -tx1 | sed 's/^/   /'
    done
done

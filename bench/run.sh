#!/usr/bin/env bash
# The benchmarks: builds the programs in Release mode, generates the data
# (once; kept in build/bench-data/) and prints one line per item,
#   NAME: ratio R (goal <= G)
# each ratio measured against its baseline in the same run (median of the
# repetitions), then "N of 6 goals met". Timings go to standard error and the
# table for the README to build/bench-data/<size>/table.md.
#
#   bench/run.sh            250,000 recipes, 1,000 requests, 10,000 scan messages, 5 repetitions
#   bench/run.sh --quick    a tenth of the data, 3 repetitions (used in checks)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

if [[ $# -eq 0 ]]; then
  size=full recipes=250000 requests=1000 scan=10000 reps=5
elif [[ $# -eq 1 && $1 == --quick ]]; then
  size=quick recipes=25000 requests=100 scan=1000 reps=3
else
  echo "usage: bench/run.sh [--quick]" >&2
  exit 2
fi
bin=$top/build/bench-release
data=$top/build/bench-data/$size
mkdir -p "$data"

note() { echo "  $*" >&2; }

if ! { cmake -S . -B "$bin" -DCMAKE_BUILD_TYPE=Release -DKOBU_TESTS=OFF -DKOBU_BENCH=ON &&
  cmake --build "$bin" -j"$(nproc)"; } >"$data/build.log" 2>&1; then
  echo "bench: the build failed, see $data/build.log" >&2
  exit 1
fi
measure=$bin/bench/bench_measure

# Item 1: the data, generated again only when the generator has changed.
stamp="$data/generated.stamp"
if [[ ! -f $stamp || $bin/bench/bench_generate_data -nt $stamp || examples/KOBU_E.LNG -nt $stamp ]]; then
  note "generating $recipes recipes ..."
  "$bin/bench/bench_generate_data" "$top" "$data" "$recipes" "$requests" "$scan" >&2
  (cd "$data/mnt" && "$bin/KOBUEMNT" >/dev/null)  # the index files the requests need
  touch "$stamp"
fi
sync  # no writing back of the data while the programs are timed

met=0
table=""
# report NAME RATIO GOAL DETAIL: prints the item's line, counts a goal met
# and adds a row (with the measured values) to the README table.
report() {
  local line="$1: ratio $2 (goal <= $3)" ok
  echo "$line"
  if awk -v r="$2" -v g="$3" 'BEGIN { exit !(r <= g) }'; then ok=yes; met=$((met + 1)); else ok=no; fi
  table+="| $1 | $4 | $2 | $3 | $ok |"$'\n'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
versus() { awk -v a="$1" -v b="$2" -v u="$3" 'BEGIN { printf "%.3f %s against %.3f %s", a, u, b, u }'; }

# Item 3 needs its netmail directory as the generator wrote it before every run.
req=$data/requests
restore_requests="rm -rf $req/NETMAIL $req/KOBU_E.LOG && cp -r $req/netmail.orig $req/NETMAIL"
kobu_e_requests="cd $req && exec $bin/KOBU_E ./KOBU_E.CFG /NOCAT >/dev/null"

# Item 1: one reply per request shows that every request was answered and no
# reply needed a second page. The replies are what the baseline of item 3 writes.
sh -c "$restore_requests && $kobu_e_requests"
"$bin/bench/request_baseline" collect "$req/NETMAIL" $((requests + 1)) "$req/replies.bin" >/dev/null
replies=$(head -1 "$req/replies.bin")
index_records=$(($(stat -c %s "$data/db/INDEX.MME") / 634 - 1))
if [[ $index_records -ne $recipes || $replies -lt $requests ]]; then
  echo "bench: bad data: $index_records recipes, $replies replies to $requests requests" >&2
  exit 1
fi
report "data, replies per request" "$(ratio "$replies" "$requests")" 1 \
  "$replies replies to $requests requests"

# Item 2: KOBUEMNT against reading INDEX.MME once and sorting the work lines.
times=$("$measure" "$reps" \
  --setup "rm -f $data/mnt/KOBU_E.LOG" \
  --run "cd $data/mnt && exec $bin/KOBUEMNT >/dev/null" \
  --setup "rm -f $data/work/sorted.ttl $data/work/sorted.cat" \
  --run "cat $data/db/INDEX.MME >/dev/null && cd $data/work && LC_ALL=C sort work.ttl >sorted.ttl && LC_ALL=C sort work.cat >sorted.cat")
read -r mnt_s _ base_s _ <<<"$(echo $times)"
note "KOBUEMNT ${mnt_s}s, baseline ${base_s}s"
report "KOBUEMNT index build" "$(ratio "$mnt_s" "$base_s")" 1.5 "$(versus "$mnt_s" "$base_s" s)"

# Items 3 and 6: KOBU_E answering the requests, against the baseline program.
times=$("$measure" "$reps" \
  --setup "$restore_requests" \
  --run "$kobu_e_requests" \
  --setup "rm -rf $req/out && mkdir $req/out" \
  --run "exec $bin/bench/request_baseline run $req/netmail.orig $requests $data/db/INDEX.MME $req/replies.bin $req/out >/dev/null")
read -r req_s req_kb base_s _ <<<"$(echo $times)"
note "KOBU_E requests ${req_s}s (peak ${req_kb} kB), baseline ${base_s}s"
report "KOBU_E requests" "$(ratio "$req_s" "$base_s")" 2 "$(versus "$req_s" "$base_s" s)"

# Item 4: the netmail scan against reading each message file once.
times=$("$measure" "$reps" \
  --run "cd $data/scan && exec $bin/KOBU_E ./KOBU_E.CFG /NOCAT >/dev/null" \
  --run "cat $data/scan/NETMAIL/*.msg >/dev/null")
read -r scan_s _ base_s _ <<<"$(echo $times)"
note "KOBU_E scan ${scan_s}s, baseline ${base_s}s"
report "KOBU_E netmail scan" "$(ratio "$scan_s" "$base_s")" 2 "$(versus "$scan_s" "$base_s" s)"

# Item 5: KOBUEIMP against reading the text and writing as many bytes as the
# database it wrote. One untimed import first gives that size.
import_setup="rm -rf $data/imp && mkdir $data/imp"
import_run="exec $bin/KOBUEIMP $data/imp/ $data/text/*.mmf >/dev/null"
sh -c "$import_setup && $import_run"
db_bytes=$(cat "$data"/imp/*.MME | wc -c)
times=$("$measure" "$reps" \
  --setup "$import_setup" \
  --run "$import_run" \
  --setup "rm -f $data/zero.bin" \
  --run "cat $data/text/*.mmf >/dev/null && head -c $db_bytes /dev/zero >$data/zero.bin")
read -r imp_s _ base_s _ <<<"$(echo $times)"
note "KOBUEIMP ${imp_s}s ($db_bytes bytes written), baseline ${base_s}s"
report "KOBUEIMP import" "$(ratio "$imp_s" "$base_s")" 3 "$(versus "$imp_s" "$base_s" s)"

# Item 6: the peak memory of item 3 against the title and category columns
# of INDEX.MME (bytes 0 to 120 of every recipe record).
columns=$((index_records * 121))
note "KOBU_E peak ${req_kb} kB, columns $columns bytes"
report "KOBU_E peak memory" "$(ratio $((req_kb * 1024)) "$columns")" 3 \
  "$(versus "$(awk -v k="$req_kb" 'BEGIN { print k * 1024 / 1e6 }')" "$(awk -v c="$columns" 'BEGIN { print c / 1e6 }')" MB)"

echo "$met of 6 goals met"

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
{
  echo "Measured with \`bench/run.sh$([[ $size == quick ]] && echo ' --quick')\` on $(date +%Y-%m-%d): $cpu, $(nproc) CPUs, $(awk '/MemTotal/ { printf "%d GB", $2 / 1048576 }' /proc/meminfo) RAM;"
  echo "$recipes recipes, $requests requests, $scan scan messages; times are medians of $reps runs."
  echo
  echo "| item | measured (median) | ratio | goal | met |"
  echo "|---|---|---|---|---|"
  printf '%s' "$table"
} >"$data/table.md"
note "table for the README: $data/table.md"

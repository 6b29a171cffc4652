#!/usr/bin/env bash
# The benchmarks: builds the programs in Release mode, generates the data
# (once; kept in build/bench-data/) and prints one line per item,
#   NAME: ratio R (range MIN-MAX, goal <= G)
# each ratio measured against its baseline in the same run (median of the
# repetitions; the range is that of the ratios of each repetition, whose
# commands run side by side), then "N of M goals met". Timings go to standard error and the
# tables for the README to build/bench-data/<size>/table.md.
#
#   bench/run.sh            250,000 recipes, 1,000 requests, 10,000 scan messages, 5 repetitions;
#                           then the growth table: KOBUEMNT and KOBU_E over databases of
#                           25,000, 100,000, 250,000 and 745,000 recipes (1,000 requests each),
#                           and the fixed cost of a run of one request at each size
#
# The data is kept in build/bench-data/, or below KOBU_BENCH_DATA when it is
# set (a tmpfs, to see the programs' work without the disk's).
#   bench/run.sh --quick    a tenth of the data, 3 repetitions, no growth table (used in checks)
#
# Both also time the importer on hostile inputs of two sizes, each twice
# the other, whose times must double, not quadruple.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

if [[ $# -eq 0 ]]; then
  size=full recipes=250000 requests=1000 scan=10000 reps=5
  growth_sizes=(25000 100000 250000 745000)
elif [[ $# -eq 1 && $1 == --quick ]]; then
  size=quick recipes=25000 requests=100 scan=1000 reps=3
  growth_sizes=()
else
  echo "usage: bench/run.sh [--quick]" >&2
  exit 2
fi
bin=$top/build/bench-release
data_root=${KOBU_BENCH_DATA:-$top/build/bench-data}
data=$data_root/$size
mkdir -p "$data"

note() { echo "  $*" >&2; }

if ! { cmake -S . -B "$bin" -DCMAKE_BUILD_TYPE=Release -DKOBU_TESTS=OFF -DKOBU_BENCH=ON &&
  cmake --build "$bin" -j"$(nproc)"; } >"$data/build.log" 2>&1; then
  echo "bench: the build failed, see $data/build.log" >&2
  exit 1
fi
# measure REPS ARGS...: bench_measure, keeping the times of every repetition
# for spread.
rounds_file=$data/rounds.txt
measure() { "$bin/bench/bench_measure" "$1" --rounds "$rounds_file" "${@:2}"; }
# spread A B: the lowest and highest ratio of command A's time to command
# B's (counted from 1 in the last measure) over its repetitions.
spread() {
  awk -v a="$1" -v b="$2" '{ r = $a / $b; if (NR == 1 || r < lo) lo = r; if (NR == 1 || r > hi) hi = r }
    END { printf "%.2f-%.2f", lo, hi }' "$rounds_file"
}

# prepare DIR RECIPES REQUESTS SCAN [--no-text]: the data of one set,
# generated again only when the generator has changed, with the index files
# the requests need and the replies that the baselines write.
prepare() {
  local dir=$1 n=$2 m=$3
  local stamp="$dir/generated.stamp"
  if [[ ! -f $stamp || $bin/bench/bench_generate_data -nt $stamp || examples/KOBU_E.LNG -nt $stamp ]]; then
    note "generating $n recipes in $dir ..."
    mkdir -p "$dir"
    "$bin/bench/bench_generate_data" "$top" "$dir" "$n" "$m" "$4" ${5:+"$5"} >&2
    touch "$stamp"
  fi
  (cd "$dir/mnt" && "$bin/KOBUEMNT" >/dev/null)  # by the programs of this build
  # One reply per request shows that every request was answered and no
  # reply needed a second page.
  local req=$dir/requests
  rm -rf "$req/NETMAIL" "$req/KOBU_E.LOG" && cp -r "$req/netmail.orig" "$req/NETMAIL"
  (cd "$req" && "$bin/KOBU_E" ./KOBU_E.CFG /NOCAT >/dev/null)
  # A run of one request: the fixed cost of a run over the database.
  local one=$dir/one
  rm -rf "$one" && mkdir -p "$one/netmail.orig"
  cp "$req/KOBU_E.CFG" "$req/KOBU_E.LNG" "$one/"
  cp "$(find "$req/netmail.orig" -name '*.msg' | sort -V | tail -1)" "$one/netmail.orig/"
  "$bin/bench/request_baseline" collect "$req/NETMAIL" $((m + 1)) "$req/replies.bin" >/dev/null
  # The same replies without the search columns, read from the database's
  # own files.
  mv "$dir/db/KOBU_ES.COL" "$dir/db/KOBU_ES.COL.aside"
  rm -rf "$req/NETMAIL" "$req/KOBU_E.LOG" && cp -r "$req/netmail.orig" "$req/NETMAIL"
  (cd "$req" && "$bin/KOBU_E" ./KOBU_E.CFG /NOCAT >/dev/null)
  mv "$dir/db/KOBU_ES.COL.aside" "$dir/db/KOBU_ES.COL"
  "$bin/bench/request_baseline" collect "$req/NETMAIL" $((m + 1)) "$req/replies-without.bin" >/dev/null
  if ! "$bin/bench/request_baseline" same "$req/replies.bin" "$req/replies-without.bin"; then
    echo "bench: in $dir the replies differ with the search columns and without" >&2
    exit 1
  fi
  set_replies=$(head -1 "$req/replies.bin")
  set_records=$(($(stat -c %s "$dir/db/INDEX.MME") / 634 - 1))
  if [[ $set_records -ne $n || $set_replies -lt $m ]]; then
    echo "bench: bad data in $dir: $set_records recipes, $set_replies replies to $m requests" >&2
    exit 1
  fi
}

# The commands of a set: KOBU_E answering its requests (netmail directory
# restored as the generator wrote it), the baselines of that, KOBUEMNT and
# its baselines (reading INDEX.MME once and sorting the work lines; and the
# same with the sorted lines made durable by one sync, as KOBUEMNT must make
# its files). The setups of the request runs and of the index builds end
# with a sync: the programs sync what they write, and must not pay for
# flushing the restored netmail copy or what the previous command wrote.
restore_of() { echo "rm -rf $1/${2:-requests}/NETMAIL $1/${2:-requests}/KOBU_E.LOG && cp -r $1/${2:-requests}/netmail.orig $1/${2:-requests}/NETMAIL && sync"; }
kobu_e_of() { echo "cd $1/${2:-requests} && exec $bin/KOBU_E ./KOBU_E.CFG /NOCAT >/dev/null"; }
# An empty command: what starting a process costs, taken off the fixed cost.
nothing_of() { echo "exec /bin/true"; }
search_base_of() { echo "exec $bin/bench/request_baseline run $1/requests/netmail.orig $2 $1/db/INDEX.MME $1/requests/replies.bin $1/requests/out >/dev/null"; }
copy_base_of() { echo "exec $bin/bench/request_baseline copy $1/requests/netmail.orig $2 $1/requests/replies.bin $1/requests/out >/dev/null"; }
# The physical limit of a run that loses no request: the same reads and
# replies in the netmail directory, one sync before the messages are
# marked, the marks and the sync that keeps them (setup: restore_of).
durable_base_of() { echo "exec $bin/bench/request_baseline durable $1/requests/NETMAIL $2 $1/requests/replies.bin >/dev/null"; }
out_setup_of() { echo "rm -rf $1/requests/out && mkdir $1/requests/out && sync"; }
mnt_setup_of() { echo "rm -f $1/mnt/KOBU_E.LOG && sync"; }
mnt_of() { echo "cd $1/mnt && exec $bin/KOBUEMNT >/dev/null"; }
mnt_base_setup_of() { echo "rm -f $1/work/sorted.ttl $1/work/sorted.cat && sync"; }
mnt_base_of() { echo "cat $1/db/INDEX.MME >/dev/null && cd $1/work && LC_ALL=C sort work.ttl >sorted.ttl && LC_ALL=C sort work.cat >sorted.cat"; }
# The physical limit of an index build that keeps what it writes: the same,
# then one syncfs (sync -f) that puts both sorted files and their directory
# entries on disk.
mnt_durable_base_of() { echo "$(mnt_base_of "$1") && sync -f sorted.ttl"; }

prepare "$data" "$recipes" "$requests" "$scan"
replies=$set_replies
index_records=$set_records
sync  # no writing back of the data while the programs are timed

met=0
goals=0
table=""
# report NAME RATIO GOAL DETAIL [RANGE]: prints the item's line, counts a
# goal met and adds a row (with the measured values and the range of the
# ratio) to the README table.
report() {
  local line="$1: ratio $2 (${5:+range $5, }goal <= $3)" ok
  echo "$line"
  goals=$((goals + 1))
  if awk -v r="$2" -v g="$3" 'BEGIN { exit !(r <= g) }'; then ok=yes; met=$((met + 1)); else ok=no; fi
  table+="| $1 | $4 | $2 | ${5:-—} | $3 | $ok |"$'\n'
}
# inform NAME RATIO DETAIL [RANGE]: for information, no goal: a note on standard
# error (standard output keeps one line per goal) and a row of the table.
inform() {
  note "$1: ratio $2 (${4:+range $4, }information)"
  table+="| $1 | $3 | $2 | ${4:-—} | — | — |"$'\n'
}
# fixed_ms RUN NOTHING: the milliseconds a run takes beyond starting a process.
fixed_ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (a - b) * 1000 }'; }
# fixed_range A B: the same over the repetitions of the last measure.
fixed_range() {
  awk -v a="$1" -v b="$2" '{ r = ($a - $b) * 1000; if (NR == 1 || r < lo) lo = r; if (NR == 1 || r > hi) hi = r }
    END { printf "%.1f-%.1f", lo, hi }' "$rounds_file"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
versus() { awk -v a="$1" -v b="$2" -v u="$3" 'BEGIN { printf "%.3f %s against %.3f %s", a, u, b, u }'; }
micros() { awk -v s="$1" -v n="$2" 'BEGIN { printf "%.2f", s * 1e6 / n }'; }
k() { echo "$(($1 / 1000))K"; }

report "data, replies per request" "$(ratio "$replies" "$requests")" 1 \
  "$replies replies to $requests requests"

# KOBUEMNT against reading INDEX.MME once and sorting the work lines made
# durable (the goal), and the same without the sync (for information: what
# keeping the files costs on this disk).
times=$(measure "$reps" \
  --setup "$(mnt_setup_of "$data")" --run "$(mnt_of "$data")" \
  --setup "$(mnt_base_setup_of "$data")" --run "$(mnt_durable_base_of "$data")" \
  --setup "$(mnt_base_setup_of "$data")" --run "$(mnt_base_of "$data")")
read -r mnt_s _ mnt_durable_s _ mnt_base_s _ <<<"$(echo $times)"
note "KOBUEMNT ${mnt_s}s, durable baseline ${mnt_durable_s}s (${mnt_base_s}s without the sync)"
report "KOBUEMNT index build against the durable baseline, $(k "$recipes") recipes" \
  "$(ratio "$mnt_s" "$mnt_durable_s")" 1.0 "$(versus "$mnt_s" "$mnt_durable_s" s)" "$(spread 1 2)"
inform "KOBUEMNT index build against the baseline without the sync, $(k "$recipes") recipes" \
  "$(ratio "$mnt_s" "$mnt_base_s")" "$(versus "$mnt_s" "$mnt_base_s" s)" "$(spread 1 3)"

# KOBU_E answering the requests, against the baselines: one substring pass
# per request, and no search at all: reading the messages and writing the
# same reply bytes, made durable and the messages marked as a run that loses
# no request must (the goal), and the same without the syncs and marks (for
# information: what keeping every request costs on this disk).
times=$(measure "$reps" \
  --setup "$(restore_of "$data")" --run "$(kobu_e_of "$data")" \
  --setup "$(out_setup_of "$data")" --run "$(search_base_of "$data" "$requests")" \
  --setup "$(restore_of "$data")" --run "$(durable_base_of "$data" "$requests")" \
  --setup "$(out_setup_of "$data")" --run "$(copy_base_of "$data" "$requests")")
read -r req_s req_kb search_s _ durable_s _ copy_s _ <<<"$(echo $times)"
note "KOBU_E requests ${req_s}s (peak ${req_kb} kB), substring baseline ${search_s}s, no-search baseline ${durable_s}s (${copy_s}s without syncs and marks)"
report "KOBU_E requests against a substring pass per request" "$(ratio "$req_s" "$search_s")" 0.5 \
  "$(versus "$req_s" "$search_s" s)" "$(spread 1 2)"
report "KOBU_E requests against the durable baseline, $(k "$recipes") recipes" "$(ratio "$req_s" "$durable_s")" 1.5 \
  "$(versus "$req_s" "$durable_s" s)" "$(spread 1 3)"
inform "KOBU_E requests against the copy baseline (no syncs, no marks), $(k "$recipes") recipes" \
  "$(ratio "$req_s" "$copy_s")" "$(versus "$req_s" "$copy_s" s)" "$(spread 1 4)"

# The fixed cost of a run of one request over the database, beyond starting
# a process (for information here; the goal is at 745K in the growth table).
times=$(measure "$reps" \
  --setup "$(restore_of "$data" one)" --run "$(kobu_e_of "$data" one)" \
  --run "$(nothing_of)")
read -r one_s _ nothing_s _ <<<"$(echo $times)"
note "KOBU_E one request ${one_s}s, a process that does nothing ${nothing_s}s"
table+="| KOBU_E fixed cost of a run of one request, $(k "$recipes") recipes | $(fixed_ms "$one_s" "$nothing_s") ms | — | $(fixed_range 1 2) ms | — | — |"$'\n'
note "KOBU_E fixed cost of a run of one request: $(fixed_ms "$one_s" "$nothing_s") ms ($(fixed_range 1 2))"

# The netmail scan against reading each message file once.
times=$(measure "$reps" \
  --run "cd $data/scan && exec $bin/KOBU_E ./KOBU_E.CFG /NOCAT >/dev/null" \
  --run "cat $data/scan/NETMAIL/*.msg >/dev/null")
read -r scan_s _ base_s _ <<<"$(echo $times)"
note "KOBU_E scan ${scan_s}s, baseline ${base_s}s"
report "KOBU_E netmail scan" "$(ratio "$scan_s" "$base_s")" 0.5 "$(versus "$scan_s" "$base_s" s)" \
  "$(spread 1 2)"

# KOBUEIMP against reading the text and writing as many bytes as the
# database it wrote, in blocks of 1 MiB, made durable with one fdatasync as
# the import must make its files (on a tmpfs that sync costs nothing). One
# untimed import first gives that size.
import_setup="rm -rf $data/imp && mkdir $data/imp"
import_run="exec $bin/KOBUEIMP $data/imp/ $data/text/*.mmf >/dev/null"
sh -c "$import_setup && $import_run"
db_bytes=$(cat "$data"/imp/*.MME | wc -c)
import_base_setup="rm -f $data/zero.bin"
import_base="cat $data/text/*.mmf >/dev/null && dd if=/dev/zero of=$data/zero.bin bs=1M count=$db_bytes iflag=count_bytes conv=fdatasync status=none"
times=$(measure "$reps" \
  --setup "$import_setup" --run "$import_run" \
  --setup "$import_base_setup" --run "$import_base")
read -r imp_s _ base_s _ <<<"$(echo $times)"
note "KOBUEIMP ${imp_s}s ($db_bytes bytes written), baseline ${base_s}s"
report "KOBUEIMP import, all CPUs" "$(ratio "$imp_s" "$base_s")" 1.5 "$(versus "$imp_s" "$base_s" s)" \
  "$(spread 1 2)"
# The same confined to two CPUs (taskset -c 0,1), as on a small machine.
if command -v taskset >/dev/null && [[ $(nproc) -ge 2 ]]; then
  times=$(measure "$reps" \
    --setup "$import_setup" --run "exec taskset -c 0,1 ${import_run#exec }" \
    --setup "$import_base_setup" --run "$import_base")
  read -r imp2_s _ base2_s _ <<<"$(echo $times)"
  note "KOBUEIMP on 2 CPUs ${imp2_s}s, baseline ${base2_s}s"
  report "KOBUEIMP import, 2 CPUs" "$(ratio "$imp2_s" "$base2_s")" 2 "$(versus "$imp2_s" "$base2_s" s)" \
    "$(spread 1 2)"
fi

# Hostile inputs double, and the import time must double with them, not
# quadruple: a web recipe of many distinct categories (every name was once
# looked up among all collected before five were kept) and a Meal-Master
# text of one line without a line end (its piece starts were once searched
# from every piece to that end). Both are skipped or cut by the importer;
# exit status 2 (recipes skipped) counts as done.
if [[ $size == full ]]; then categories=1000000 line_mb=64; else categories=250000 line_mb=16; fi
hostile=$data/hostile
mkdir -p "$hostile"
for n in "$categories" $((2 * categories)); do
  [[ -f $hostile/categories-$n.json ]] || awk -v n="$n" 'BEGIN {
    printf "{\"@type\": \"Recipe\", \"name\": \"Many\", \"recipeCategory\": ["
    for (i = 0; i < n; i++) printf "%s\"c%d\"", (i ? "," : ""), i
    print "]}" }' >"$hostile/categories-$n.json"
done
for mb in "$line_mb" $((2 * line_mb)); do
  [[ -f $hostile/line-$mb.mmf ]] || {
    printf 'MMMMM----- Recipe via Meal-Master (tm) v8.05\n      Title: Long\n\n'
    head -c $((mb << 20)) /dev/zero | tr '\0' x
  } >"$hostile/line-$mb.mmf"
done
hostile_setup="rm -rf $hostile/db && mkdir $hostile/db"
hostile_run() { echo "$bin/KOBUEIMP $hostile/db/ $hostile/$1 >/dev/null; test \$? -le 2"; }
times=$(measure "$reps" \
  --setup "$hostile_setup" --run "$(hostile_run "categories-$categories.json")" \
  --setup "$hostile_setup" --run "$(hostile_run "categories-$((2 * categories)).json")" \
  --setup "$hostile_setup" --run "$(hostile_run "line-$line_mb.mmf")" \
  --setup "$hostile_setup" --run "$(hostile_run "line-$((2 * line_mb)).mmf")")
read -r cat1_s _ cat2_s _ line1_s _ line2_s _ <<<"$(echo $times)"
note "KOBUEIMP categories ${cat1_s}s / ${cat2_s}s, long line ${line1_s}s / ${line2_s}s"
report "KOBUEIMP web recipe of $(k $((2 * categories))) categories against $(k "$categories")" \
  "$(ratio "$cat2_s" "$cat1_s")" 2.5 "$(versus "$cat2_s" "$cat1_s" s)" "$(spread 2 1)"
report "KOBUEIMP line of $((2 * line_mb)) MB without a line end against $line_mb MB" \
  "$(ratio "$line2_s" "$line1_s")" 2.5 "$(versus "$line2_s" "$line1_s" s)" "$(spread 4 3)"

# The peak memory of the request run against the title and category columns
# of INDEX.MME (bytes 0 to 120 of every recipe record).
columns=$((index_records * 121))
note "KOBU_E peak ${req_kb} kB, columns $columns bytes"
report "KOBU_E peak memory" "$(ratio $((req_kb * 1024)) "$columns")" 1.2 \
  "$(versus "$(awk -v k="$req_kb" 'BEGIN { print k * 1024 / 1e6 }')" "$(awk -v c="$columns" 'BEGIN { print c / 1e6 }')" MB)"

# The growth table: KOBUEMNT and KOBU_E over databases of every size, the
# same number of requests made by the same rules, in microseconds per recipe.
growth=""
declare -A mnt_us
for n in "${growth_sizes[@]}"; do
  if [[ $n -eq $recipes ]]; then
    set_dir=$data  # the set measured above
  else
    set_dir=$data_root/growth/$n
    prepare "$set_dir" "$n" "$requests" 0 --no-text
    sync
  fi
  times=$(measure "$reps" \
    --setup "$(mnt_setup_of "$set_dir")" --run "$(mnt_of "$set_dir")" \
    --setup "$(mnt_base_setup_of "$set_dir")" --run "$(mnt_durable_base_of "$set_dir")" \
    --setup "$(mnt_base_setup_of "$set_dir")" --run "$(mnt_base_of "$set_dir")" \
    --setup "$(restore_of "$set_dir")" --run "$(kobu_e_of "$set_dir")" \
    --setup "$(restore_of "$set_dir")" --run "$(durable_base_of "$set_dir" "$requests")" \
    --setup "$(out_setup_of "$set_dir")" --run "$(copy_base_of "$set_dir" "$requests")" \
    --setup "$(restore_of "$set_dir" one)" --run "$(kobu_e_of "$set_dir" one)" \
    --run "$(nothing_of)")
  read -r g_mnt _ g_mnt_durable _ g_mnt_base _ g_req g_kb g_durable _ g_copy _ g_one _ g_nothing _ <<<"$(echo $times)"
  g_mnt_range=$(spread 1 2)
  g_durable_range=$(spread 4 5)
  g_fixed_ms=$(fixed_ms "$g_one" "$g_nothing")
  mnt_us[$n]=$(micros "$g_mnt" "$n")
  note "$n recipes: KOBUEMNT ${g_mnt}s (durable baseline ${g_mnt_durable}s, ${g_mnt_base}s without the sync), KOBU_E ${g_req}s (peak ${g_kb} kB, no-search baseline ${g_durable}s, ${g_copy}s without syncs and marks)"
  growth+="| $n | ${mnt_us[$n]} | $(ratio "$g_mnt" "$g_mnt_durable") ($g_mnt_range) | $(ratio "$g_mnt" "$g_mnt_base") | $(micros "$g_req" "$n") | $(ratio "$g_req" "$g_durable") ($g_durable_range) | $(ratio "$g_req" "$g_copy") | $g_fixed_ms | $(awk -v k="$g_kb" 'BEGIN { printf "%.1f", k / 1024 }') |"$'\n'
  if [[ $n -eq 25000 || $n -eq 745000 ]]; then
    report "KOBU_E requests against the durable baseline, $(k "$n") recipes" "$(ratio "$g_req" "$g_durable")" 1.5 \
      "$(versus "$g_req" "$g_durable" s)" "$g_durable_range"
  fi
  if [[ $n -eq 745000 ]]; then
    report "KOBUEMNT index build against the durable baseline, 745K recipes" \
      "$(ratio "$g_mnt" "$g_mnt_durable")" 1.0 "$(versus "$g_mnt" "$g_mnt_durable" s)" "$g_mnt_range"
    inform "KOBUEMNT index build against the baseline without the sync, 745K recipes" \
      "$(ratio "$g_mnt" "$g_mnt_base")" "$(versus "$g_mnt" "$g_mnt_base" s)" "$(spread 1 3)"
    report "KOBU_E fixed cost of a run of one request, 745K recipes, in ms" "$g_fixed_ms" 40 \
      "$g_fixed_ms ms beyond starting a process" "$(fixed_range 7 8)"
  fi
done
if [[ -n ${mnt_us[745000]:-} && -n ${mnt_us[25000]:-} ]]; then
  report "KOBUEMNT growth, us per recipe at 745K against 25K" \
    "$(ratio "${mnt_us[745000]}" "${mnt_us[25000]}")" 1.25 \
    "${mnt_us[745000]} us against ${mnt_us[25000]} us"
fi

echo "$met of $goals goals met"

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
{
  echo "Measured with \`bench/run.sh$([[ $size == quick ]] && echo ' --quick')\` on $(date +%Y-%m-%d): $cpu, $(nproc) CPUs, $(awk '/MemTotal/ { printf "%d GB", $2 / 1048576 }' /proc/meminfo) RAM;"
  echo "$recipes recipes, $requests requests, $scan scan messages; times are medians of $reps runs."
  echo
  echo "| item | measured (median) | ratio | range | goal | met |"
  echo "|---|---|---|---|---|---|"
  printf '%s' "$table"
  if [[ -n $growth ]]; then
    echo
    echo "Growth, $requests requests at every size (µs per recipe of the database):"
    echo
    echo "| recipes | KOBUEMNT µs/recipe | KOBUEMNT / durable (range) | KOBUEMNT / baseline (no sync) | KOBU_E µs/recipe | KOBU_E / durable (range) | KOBU_E / copy (no syncs, no marks) | fixed cost of a run of one request, ms | KOBU_E peak MB |"
    echo "|---|---|---|---|---|---|---|---|---|"
    printf '%s' "$growth"
  fi
} >"$data/table.md"
note "table for the README: $data/table.md"

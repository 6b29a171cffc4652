#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (in build/fuzz) and runs
# each for SECONDS seconds, a few at a time:
#
#   fuzz/run.sh SECONDS
#
# Each target starts from a working copy of its seeds (fuzz/corpus/<name>/,
# kept and grown in build/fuzz/corpus/<name>/), with fuzz/<name>.dict when
# there is one. A crash, leak, timeout or out-of-memory input is kept in
# build/fuzz/artifacts/<name>/; it, or a target that ends with a nonzero
# status, is a finding. One line per target tells the executions reached;
# the last line is "N targets, M findings", and the exit status is nonzero
# when M > 0. FUZZ_JOBS sets how many targets run at once.
set -euo pipefail

usage() {
  echo "usage: fuzz/run.sh SECONDS" >&2
  exit 2
}
(($# == 1)) || usage
seconds=$1
[[ $seconds =~ ^[1-9][0-9]*$ ]] || usage

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# The compiler and libFuzzer come from Debian's clang.
scripts/install-packages.sh clang libclang-rt-14-dev cmake make nlohmann-json3-dev libxml2-dev

work=build/fuzz
cmake -S fuzz -B "$work" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$work" -j"$(nproc)" >"$work/build.log" 2>&1 || {
  cat "$work/build.log" >&2
  echo "fuzz/run.sh: the fuzz targets do not build" >&2
  exit 2
}

targets=()
for source in fuzz/*_fuzzer.cc; do
  name=$(basename "$source" _fuzzer.cc)
  [ -x "$work/${name}_fuzzer" ] || {
    echo "fuzz/run.sh: $work/${name}_fuzzer was not built" >&2
    exit 2
  }
  targets+=("$name")
done
((${#targets[@]})) || {
  echo "fuzz/run.sh: no fuzz targets in fuzz/" >&2
  exit 2
}

# The shared recipe collections lie beside the project (one level up, or two
# for a checkout inside a work tree folder); they are read, never written.
shared_recipes=
for candidate in ../shared/recipes ../../shared/recipes; do
  if [ -d "$candidate" ]; then
    shared_recipes=$(cd "$candidate" && pwd)
    break
  fi
done


run_target() {
  local name=$1
  local corpus=$work/corpus/$name artifacts=$work/artifacts/$name
  mkdir -p "$corpus"
  rm -rf "$artifacts"
  mkdir -p "$artifacts"
  if [ -d "fuzz/corpus/$name" ]; then cp -R "fuzz/corpus/$name/." "$corpus/"; fi
  # Inputs stay below 16 KiB: the larger seeds are read cut to that size,
  # which keeps their variety while the mutations stay fast.
  local options=(-max_total_time="$seconds" -max_len=16384 -rss_limit_mb=2048 -timeout=10
                 -print_final_stats=1 -artifact_prefix="$artifacts/")
  if [ -f "fuzz/$name.dict" ]; then options+=(-dict="fuzz/$name.dict"); fi
  # Seed folders the target reads besides its own corpus.
  local extra=()
  case $name in
    mealmaster_text) if [ -n "$shared_recipes" ]; then extra+=("$shared_recipes"); fi ;;
  esac
  local status=0
  "$work/${name}_fuzzer" "${options[@]}" "$corpus" "${extra[@]}" \
    >"$work/logs/$name.log" 2>&1 </dev/null || status=$?
  echo "$status" >"$work/logs/$name.status"
}

# The targets that read files write them below one scratch folder (in
# memory when /dev/shm is there), removed when the run ends.
scratch_base=/dev/shm
[ -d "$scratch_base" ] && [ -w "$scratch_base" ] || scratch_base=${TMPDIR:-/tmp}
KOBU_FUZZ_SCRATCH=$(mktemp -d "$scratch_base/kobu_fuzz_run.XXXXXX")
export KOBU_FUZZ_SCRATCH
trap 'rm -rf "$KOBU_FUZZ_SCRATCH"' EXIT

mkdir -p "$work/logs"
rm -f "$work"/logs/*.log "$work"/logs/*.status

jobs=${FUZZ_JOBS:-$(nproc)}
((jobs > 4)) && [ -z "${FUZZ_JOBS:-}" ] && jobs=4
((jobs >= 1)) || jobs=1

echo "Fuzzing ${#targets[@]} targets for $seconds s each, $jobs at a time"
running=0
for name in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$name" &
  running=$((running + 1))
done
wait || true

findings=0
for name in "${targets[@]}"; do
  log=$work/logs/$name.log
  status=$(cat "$work/logs/$name.status" 2>/dev/null || echo missing)
  executions=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
  found=$(find "$work/artifacts/$name" -maxdepth 1 -type f \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  if [ "$status" != 0 ] && ((found == 0)); then found=1; fi
  findings=$((findings + found))
  line="$name: ${executions:-?} executions, $found findings"
  if ((found)); then
    line+=" (exit status $status; see $log and $work/artifacts/$name/)"
    echo "$line"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*check failed|.*runtime error)' "$log" | head -n 5 |
      sed 's/^/    /' || true
  else
    echo "$line"
  fi
done
echo "${#targets[@]} targets, $findings findings"
((findings == 0))

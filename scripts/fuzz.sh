#!/usr/bin/env bash
# Explores with the fuzz targets: scripts/fuzz.sh [MINUTES] [TARGET...]
# runs each target (all of the test command's list by default) for MINUTES
# (default 3) with a random seed, as many at once as there are cores
# (GE_FUZZ_JOBS overrides), from the same seeds as the test command plus a
# corpus of its own kept between runs in build-sanitize/explore/<target>.
# Builds the targets in the ASan/UBSan build first. An input a target stops
# on (a crash, a sanitizer report, a leak, a timeout, too much memory) is
# copied into tests/data/fuzz/<target without fuzz_>/, where the test command
# replays it: it fails the test command until its fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/sanitizers.sh
# The targets' memory counts as in the test command's runs: the same
# sanitizer quarantine.
# shellcheck disable=SC2046
export $(sanitizer_settings "$root/tests" "$fuzz_asan_options")

minutes=3
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
  minutes=$1
  shift
fi
listed=$(fuzz_list)
if [ $# -eq 0 ]; then
  mapfile -t all < <(awk '{print $1}' <<<"$listed")
  set -- "${all[@]}"
fi
lines=()
for t in "$@"; do
  line=$(awk -v t="$t" '$1 == t' <<<"$listed")
  if [ -z "$line" ]; then
    echo "fuzz.sh: $t is not in the fuzzers list of scripts/test.sh" >&2
    exit 2
  fi
  lines+=("$(awk '{print $1 ":" $4}' <<<"$line")")
done

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
[ -f "$san/build.ninja" ] || san_configure
cmake --build "$san" -j"$(nproc)" --target "$@"
if [ ! -d "$san/seeds" ]; then
  echo "fuzz.sh: no seeds of the test programs in $san/seeds (the test command writes them); starting without them"
fi

# One target: fuzzes, and keeps the input it stopped on under a name made of
# what stopped it, where and a part of its hash.
explore() {
  local f from
  IFS=: read -r f from <<<"$1"
  local out="$root/$san/explore/$f" bin="$root/$san/tests/fuzz/$f"
  local kept_dir="$root/tests/data/fuzz/${f#fuzz_}"
  mkdir -p "$out/corpus" "$out/seeds"
  rm -f "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-* "$out"/slow-unit-*
  local dirs=("$out/corpus" "$out/seeds")
  [ "$from" = "-" ] || [ ! -d "$root/$san/seeds/$from" ] || dirs+=("$root/$san/seeds/$from")
  [ -d "$kept_dir" ] && dirs+=("$kept_dir")
  # shellcheck disable=SC2086
  GE_FUZZ_SEED_DIR="$out/seeds" "$bin" -seed=0 -max_total_time=$((minutes * 60)) $fuzz_limits \
    -artifact_prefix="$out/" -print_final_stats=1 "${dirs[@]}" >"$out/fuzz.log" 2>&1 && {
    local peak
    peak=$(fuzz_peak_of "$out/fuzz.log")
    echo "$f: nothing found ($(grep -E "^Done" "$out/fuzz.log"), $(grep -m1 -E "^INFO: Seed:" "$out/fuzz.log"), peak ${peak:-?} of $fuzz_rss_limit_mb MB)"
    # No input is at fault: the memory built up over the run.
    [ -z "$peak" ] || fuzz_peak_fits "$peak" ||
      echo "    above 3/4 of its limit, where the test command fails: find what it keeps from one input to the next"
    return 0
  }
  local artifact
  artifact=$(find "$out" -maxdepth 1 -type f \( -name "crash-*" -o -name "leak-*" -o -name "timeout-*" -o -name "oom-*" \) | head -n 1)
  if [ -z "$artifact" ]; then
    echo "$f: stopped without an input; see $out/fuzz.log"
    return 0
  fi
  local hash kind where name
  hash=$(sha1sum "$artifact" | cut -c1-8)
  for k in "$kept_dir"/*; do
    if [ -f "$k" ] && cmp -s "$k" "$artifact"; then
      echo "$f: stopped on the kept input ${k#"$root"/} again; it is not fixed yet"
      return 0
    fi
  done
  kind=$(sed -nE 's/^SUMMARY: [A-Za-z]+: ([A-Za-z-]+).*/\1/p' "$out/fuzz.log" | head -n 1 | tr '[:upper:]' '[:lower:]')
  grep -q "detected memory leaks" "$out/fuzz.log" && kind=leak
  grep -q "ERROR: libFuzzer: timeout" "$out/fuzz.log" && kind=timeout
  grep -q "ERROR: libFuzzer: out-of-memory" "$out/fuzz.log" && kind="out-of-memory"
  # The first frame in the engine or the game, else the first named one.
  where=$(grep -m1 -E "^ +#[0-9]+ .* in ge::" "$out/fuzz.log" | sed -E 's/.* in ge::([A-Za-z0-9_:~]+).*/\1/' || true)
  [ -n "$where" ] || where=$(grep -m1 -E "^ +#[1-9][0-9]* .* in [A-Za-z_]" "$out/fuzz.log" | sed -E 's/.* in ([A-Za-z0-9_:~]+).*/\1/' || true)
  name="${kind:-failure}${where:+-in-${where//::/-}}-$hash"
  mkdir -p "$kept_dir"
  cp "$artifact" "$kept_dir/$name"
  echo "$f: KEPT tests/data/fuzz/${f#fuzz_}/$name ($(grep -m1 -E "^INFO: Seed:" "$out/fuzz.log"))"
  grep -m1 -E -A12 "ERROR: |runtime error" "$out/fuzz.log" | sed 's/^/    /'
  echo "    The test command now replays it and fails until the fault is fixed: fix it"
  echo "    (a leak inside a packaged library: a line in tests/lsan.supp naming this input),"
  echo "    then rename the file after what it shows. The whole report: $out/fuzz.log"
}
export -f explore
export root san minutes
printf '%s\n' "${lines[@]}" | xargs -P "${GE_FUZZ_JOBS:-$(nproc)}" -I{} bash -c 'explore {}'

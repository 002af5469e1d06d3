#!/usr/bin/env bash
# Shows what the soak game's client keeps from game to game: plays the soak
# (bench_soak's first row) under heaptrack twice, for SHORT (default 60) and
# LONG (default 160) games, each ending at once after its last game so that
# everything still allocated counts as not freed, and prints the allocation
# sites whose memory the longer run holds beyond the shorter one (heaptrack's
# diff of the two): what grows with the games, by the bytes and the calls.
# TOP sites (default 8). BUILD names the build folder (default build), ROW
# the benchmark row (default dropped_at_third_move; never_collected plays
# without the script's collections).
# heaptrack is installed by scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
short=${SHORT:-60}
long=${LONG:-160}
top=${TOP:-8}
row=${ROW:-dropped_at_third_move}
if ! command -v heaptrack >/dev/null; then
  echo "heaptrack is not installed (apt-get install heaptrack)" >&2
  exit 1
fi
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake --build "$build" --target bench_soak -j3 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for games in "$short" "$long"; do
  SOAK_GAMES=$games SOAK_SET="--set soak.exit=at-once" SOAK_WRAP="heaptrack -o $work/$games" \
    "$build/benchmarks/bench_soak" --benchmark_filter="$row" >"$work/$games.log" 2>&1 &
done
wait
for games in "$short" "$long"; do
  grep -q "games=$games" "$work/$games.log" || {
    cat "$work/$games.log" >&2
    exit 1
  }
done
heaptrack_print -f "$work/$long.zst" -d "$work/$short.zst" -l --print-peaks 0 --print-allocators 0 \
  --print-temporary 0 -n "$top" -s 1 | grep -v -e "^reading" -e "^Debuggee" -e "^finished"

#!/usr/bin/env bash
# Runs the 500-box pyramid stepped 600 times in our 2D physics
# (bench_physics2d) and in Debian's love (its love.physics module, scene in
# benchmarks/love), one after the other, and prints both times per step and
# their ratio. love is a comparison tool only: install it with
# `apt-get install love`; the build never needs it.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v love >/dev/null; then
  echo "love is not installed (apt-get install love)" >&2
  exit 1
fi
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# Its own build folder: the checkout's build/ keeps the options it was made with.
build=build-love-pyramid
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGE_BUILD_BENCHMARKS=ON >/dev/null
fi
cmake --build "$build" --target bench_physics2d -j3 >/dev/null

# The engine logs to standard output: the result goes to its own file.
result=$(mktemp)
trap 'rm -f "$result"' EXIT
"$build"/benchmarks/bench_physics2d --benchmark_out="$result" --benchmark_out_format=json >/dev/null 2>&1
ours=$(python3 -c 'import json, sys; print("%.4f" % json.load(open(sys.argv[1]))["benchmarks"][0]["ms_per_step"])' "$result")
# Headless: SDL needs no display for a program without a window.
theirs=$(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy love benchmarks/love 2>/dev/null |
  awk '/^love ms_per_step/ { print $3 }')
echo "bench_physics2d ms_per_step ${ours}"
echo "love            ms_per_step ${theirs}"
python3 -c "print('ratio (ours / love) %.2f' % (${ours} / ${theirs}))"

#!/usr/bin/env bash
# Runs the 500-box pyramid stepped 600 times in our 2D physics
# (bench_physics2d) and in Debian's love (its love.physics module, scene in
# benchmarks/love), one after the other, and prints both times per step and
# their ratio. love is a comparison tool only: install it with
# `apt-get install love`; the build never needs it.
set -euo pipefail
cd "$(dirname "$0")/.."
. benchmarks/love_peer.sh
love_peer_build build-love-pyramid bench_physics2d
"$build"/benchmarks/bench_physics2d --benchmark_out="$result" --benchmark_out_format=json >/dev/null 2>&1
ours=$(python3 -c 'import json, sys; print("%.4f" % json.load(open(sys.argv[1]))["benchmarks"][0]["ms_per_step"])' "$result")
# Headless: SDL needs no display for a program without a window.
theirs=$(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy love benchmarks/love 2>/dev/null |
  awk '/^love ms_per_step/ { print $3 }')
echo "bench_physics2d ms_per_step ${ours}"
echo "love            ms_per_step ${theirs}"
python3 -c "print('ratio (ours / love) %.2f' % (${ours} / ${theirs}))"

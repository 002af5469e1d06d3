#!/usr/bin/env bash
# Draws the 3-layer game map of bench_tilemap (BM_GameMapFrame, 64, 512 and
# 1024 tiles a side, scrolled through a 960 x 640 view) with our two map
# nodes and in Debian's love with a visible-tiles loop (scene in
# benchmarks/love-tilemap), one after the other, and prints the ms per frame
# of each side by side. love is a comparison tool only: install it with
# `apt-get install love`. BUILD names a build folder to use instead of the
# script's own.
set -euo pipefail
cd "$(dirname "$0")/.."
. benchmarks/love_peer.sh
love_peer_build "${BUILD:-build-love-tilemap}" bench_tilemap
"$build"/benchmarks/bench_tilemap --benchmark_filter=BM_GameMapFrame --benchmark_out="$result" \
  --benchmark_out_format=json >/dev/null 2>&1
printf '%-6s %16s %18s %10s\n' side ge.TMXTiledMap geexp.TMXTiledMap love
for side in 64 512 1024; do
  read -r classic fast < <(python3 -c '
import json, sys
rows = {b["name"]: b["ms_per_frame"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
side = sys.argv[2]
print("%.2f %.2f" % tuple(rows["BM_GameMapFrame/%s/%s/iterations:2" % (kind, side)] for kind in ("classic", "fast")))
' "$result" "$side")
  # Headless: SDL draws into an off-screen surface.
  theirs=$(SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy love benchmarks/love-tilemap "$side" 2>/dev/null |
    awk '/^love ms_per_frame/ { printf "%.2f", $3 }')
  printf '%-6s %16s %18s %10s\n' "$side" "$classic" "$fast" "$theirs"
done

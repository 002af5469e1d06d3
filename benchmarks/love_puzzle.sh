#!/usr/bin/env bash
# Plays the physics puzzle (benchmarks/puzzle: crates and balls on bodies,
# walls, a full-view colour layer, a textured cube turning behind, a hidden
# studio-layout menu on a second camera) for 1,500 frames of scripted mouse
# drags at 960 x 640 in our client and in Debian's love (the same game and
# picture in benchmarks/love-puzzle), in turns on the same cores, and prints
# the median wall and CPU (user + sys) seconds of each and their ratios.
# Both draw into a window of an Xvfb server the script starts; HEADLESS=1
# draws off-screen instead. RUNS pairs (default 5) on CORES (default 0-3,
# a taskset list); BUILD names a build folder to use instead of the
# script's own. love is a comparison tool only: `apt-get install love`.
set -euo pipefail
cd "$(dirname "$0")/.."
. benchmarks/love_peer.sh
love_peer_build "${BUILD:-build-love-puzzle}" ge_client
runs=${RUNS:-5}
cores=${CORES:-0-3}
frames=1500

work=$(mktemp -d)
xserver=""
cleanup() {
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null
  rm -rf "$work" "$result"
}
trap cleanup EXIT
cp -r benchmarks/puzzle "$work/ours"
cp -r benchmarks/love-puzzle "$work/love"
python3 benchmarks/puzzle_images.py "$work/ours/res" >/dev/null
mkdir -p "$work/love/res"
cp "$work/ours/res/"*.png "$work/love/res/"

# Twelve drags of 60 frames, two seconds apart, each from a point among the
# pieces to the bin.
drags=()
for i in $(seq 0 11); do
  drags+=("$((60 + i * 120)):$((200 + i % 6 * 50)):$((560 - i % 3 * 100)):830:450:60")
done
ourDrags=()
for d in "${drags[@]}"; do
  ourDrags+=(--drag "$d")
done

window=(--window)
if [ "${HEADLESS:-0}" = 1 ]; then
  window=()
  export SDL_VIDEODRIVER=offscreen
else
  display=:$((90 + RANDOM % 400))
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xserver=$!
  export DISPLAY=$display
  sleep 1
fi
export SDL_AUDIODRIVER=dummy

# Prints "wall cpu" of one run; fails when the game did not play every frame.
timed() {
  local log="$work/log"
  /usr/bin/time -o "$work/time" -f "%e %U %S" taskset -c "$cores" "$@" >"$log" 2>&1
  grep -q -e "frames run: $frames\$" -e "^love ms_per_frame" "$log" || {
    cat "$log" >&2
    exit 1
  }
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time"
}

: >"$result"
for _ in $(seq "$runs"); do
  read -r ourWall ourCpu < <(timed "$build/samples/ge_client" --game "$work/ours" --frames "$frames" --every 0 \
    "${window[@]}" "${ourDrags[@]}")
  read -r loveWall loveCpu < <(timed love "$work/love" "${drags[@]}")
  echo "$ourWall $ourCpu $loveWall $loveCpu" >>"$result"
done
python3 - "$result" "$cores" <<'EOF'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1])]
med = lambda i: statistics.median(r[i] for r in rows)
ratio = lambda a, b: statistics.median(r[a] / r[b] for r in rows)
print("%d pairs on cores %s, medians (seconds for 1,500 frames)" % (len(rows), sys.argv[2]))
print("ours  wall %6.2f  cpu %6.2f" % (med(0), med(1)))
print("love  wall %6.2f  cpu %6.2f" % (med(2), med(3)))
print("ours / love, median of the pairs' ratios: wall %.2f  cpu %.2f" % (ratio(0, 2), ratio(1, 3)))
EOF

#!/usr/bin/env bash
# Plays bench_soak's game in Debian's love (benchmarks/love-soak: the same
# lobby, dropped and resumed WebSocket game, falling discs, clicks and chat
# rows, against the same server, benchmarks/soak/server.py, on 127.0.0.1) for
# GAMES games (default 200), off-screen on stepped 1/60 s frames, and prints
# love's resident memory after games 10 and 50 and the last, as bench_soak
# prints ours. love is a comparison tool only: `apt-get install love`.
set -euo pipefail
cd "$(dirname "$0")/.."
games=${GAMES:-200}
if ! command -v love >/dev/null; then
  echo "love is not installed (apt-get install love)" >&2
  exit 1
fi
work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp benchmarks/love-soak/*.lua "$work/"
python3 - "$work" <<'PY'
import math, struct, sys, wave, zlib
folder = sys.argv[1]
rows = b"".join(b"\0" + b"\xff" * (48 * 4) for _ in range(48))
chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 48, 48, 8, 6, 0, 0, 0)) \
    + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(folder + "/disc.png", "wb").write(png)
with wave.open(folder + "/drop.wav", "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(44100)
    out.writeframes(b"".join(struct.pack("<h", int(16000 * math.sin(i * 2 * math.pi * 1000 / 44100)))
                             for i in range(3528)))
PY
coproc SERVER { exec python3 benchmarks/soak/server.py; }
server=$SERVER_PID
read -r port <&"${SERVER[0]}"
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work" \
  timeout 900 love "$work" "$port" "$games" >"$work/log" 2>/dev/null || true
awk -v games="$games" '
  /^soak game / { rss[$3] = $5; lua[$3] = $7; last = $3 }
  END {
    if (last != games) { print "love played " last + 0 " of " games " games" > "/dev/stderr"; exit 1 }
    printf "love  games=%d rss_warm_MB=%.1f rss_game50_MB=%.1f rss_last_MB=%.1f growth_pct=%.2f lua_last_KB=%d\n",
      last, rss[10] / 1024, rss[50] / 1024, rss[last] / 1024, (rss[last] - rss[50]) * 100 / rss[50], lua[last]
  }' "$work/log"

#!/usr/bin/env bash
# Runs the client on the sample game with its game-server stand-in on
# 127.0.0.1: starts the stand-in, hands its address to the game, and stops it
# when the client ends. With --game the client runs that game alone: the
# stand-in and the taps below belong to the sample.
#   samples/run_with_server.sh CLIENT [client options...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
client="$1"
shift
for arg in "$@"; do
  [ "$arg" = "--game" ] && exec "$client" "$@"
done
coproc SERVER { exec /usr/bin/python3 "$here/server/game_server.py"; }
server_pid=$SERVER_PID
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
read -r -t 10 port <&"${SERVER[0]}"
# A tap on the log-in button once connected, then one that sends the ship
# to a coin.
"$client" --set "sample.server=127.0.0.1:$port" --tap 60:850:120 --tap 100:540:290 "$@"

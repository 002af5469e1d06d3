#!/usr/bin/env bash
# Builds the client and runs it headless on the bundled sample game with its
# game-server stand-in on 127.0.0.1, writing frames as PNG files under
# out/frames. Extra options go to the client (see samples/client/main.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target ge_client -j"$(nproc)"
exec bash samples/run_with_server.sh ./build/samples/ge_client "$@"

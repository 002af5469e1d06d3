#!/usr/bin/env bash
# Builds the client and runs it headless on the bundled sample game with its
# game-server stand-in on 127.0.0.1, writing frames as PNG files under
# out/frames. Extra options go to the client (see samples/client/main.cpp);
# with --game DIR it runs that game alone (samples/run_with_server.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# Configured once; the build step reconfigures by itself when a CMake file changes.
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build --target ge_client -j"$(nproc)"
exec bash samples/run_with_server.sh ./build/samples/ge_client "$@"

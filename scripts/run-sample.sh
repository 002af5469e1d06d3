#!/usr/bin/env bash
# Builds the client and runs it headless on the bundled sample game, writing
# frames as PNG files under out/frames.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target ge_client -j"$(nproc)"
exec ./build/samples/ge_client "$@"

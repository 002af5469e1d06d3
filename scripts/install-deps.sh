#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Idempotent: only missing packages are installed, and the package lists are
# refreshed only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config python3 git
  libgtest-dev libgmock-dev libbenchmark-dev
  libluajit-5.1-dev libtolua++5.1-dev lua-cjson-dev
  libjsoncpp-dev rapidjson-dev libflatbuffers-dev flatbuffers-compiler
  libtinyxml2-dev zlib1g-dev libminizip-dev
  libpng-dev libjpeg-dev libtiff-dev libwebp-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-wqy-microhei
  libwebsockets-dev libcurl4-openssl-dev libssl-dev
  # The TLS tests make their loopback server's certificate with its tool.
  openssl
  # The HTTP/2 server the tests of shared connections talk to (for Debian's python3).
  python3-h2
  libchipmunk-dev libbullet-dev librecast-dev libpolyclipping-dev
  libtinyobjloader-dev libxxhash-dev libspeex-dev libspeexdsp-dev
  libopenal-dev libsndfile1-dev libegl-dev libgles-dev libglx-dev libegl-mesa0 libglx-mesa0 libgl1-mesa-dri
  clang libclang-rt-14-dev llvm-14 clang-format lld
  python3-clang-14 libx11-dev libxext-dev xvfb xauth xdotool
  # The peer engine the benchmarks/love_*.sh scripts time beside ours.
  love
  # The heap profiler of benchmarks/soak_profile.sh.
  heaptrack
)

# One query for all of them: a query per package costs seconds on every run.
declare -A installed=()
while read -r name state; do
  [ "$state" = "install ok installed" ] && installed["${name%%:*}"]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

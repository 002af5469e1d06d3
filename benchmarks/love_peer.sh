# shellcheck shell=bash
# What the scripts that time a scene against Debian's love share, sourced from
# the checkout's root: love_peer_build FOLDER TARGET checks that love is
# there, builds the benchmark TARGET in FOLDER (its own build folder: the
# checkout's build/ keeps the options it was made with) and sets `build` to
# it and `result` to a temporary file for the benchmark's JSON, removed at
# exit. love is a comparison tool only (`apt-get install love`); the build
# never needs it.
love_peer_build() {
  if ! command -v love >/dev/null; then
    echo "love is not installed (apt-get install love)" >&2
    exit 1
  fi
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  build=$1
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGE_BUILD_BENCHMARKS=ON >/dev/null
  fi
  cmake --build "$build" --target "$2" -j3 >/dev/null
  # The engine logs to standard output: the result goes to its own file.
  result=$(mktemp)
  trap 'rm -f "$result"' EXIT
}

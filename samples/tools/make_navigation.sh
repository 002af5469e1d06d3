#!/usr/bin/env bash
# Makes the sample's navigation file res/navigation/yard.bin from the yard's
# walkable geometry res/navigation/yard.obj with the project's tool.
#   make_navigation.sh [navmesh_builder]          writes yard.bin
#   make_navigation.sh --check [navmesh_builder]  fails unless yard.bin is what the tool makes
# The tool defaults to build/samples/navmesh_builder.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
check=0
if [[ "${1:-}" == --check ]]; then
  check=1
  shift
fi
builder="${1:-$here/../build/samples/navmesh_builder}"
folder="$here/game/res/navigation"
# The yard's agents: 2 units tall, 0.6 across the shoulders, stepping 0.9 up.
options=(--cell-size 0.3 --cell-height 0.2 --tile-size 32 --agent-height 2 --agent-radius 0.6
         --agent-climb 0.9 --max-slope 45 --max-obstacles 128)

if (( check )); then
  made="$(mktemp)"
  trap 'rm -f "$made"' EXIT
  "$builder" "${options[@]}" "$folder/yard.obj" "$made"
  if ! cmp -s "$made" "$folder/yard.bin"; then
    echo "yard.bin is not what the tool makes from yard.obj; run samples/tools/make_navigation.sh" >&2
    exit 1
  fi
  echo "yard.bin is what the tool makes"
else
  "$builder" "${options[@]}" "$folder/yard.obj" "$folder/yard.bin"
fi

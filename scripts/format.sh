#!/usr/bin/env bash
# Formats every C and C++ source the project tracks with clang-format and the
# checkout's .clang-format. With --check it changes nothing and fails when a
# file is not formatted, naming it.
set -euo pipefail
cd "$(dirname "$0")/.."

# The list comes from git: without it (or outside a checkout) the check fails
# instead of passing over nothing.
listed=$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.c')
mapfile -t files < <(grep -v '/generated/' <<<"$listed" || true)
if [ ${#files[@]} -eq 0 ]; then
  echo "format: git lists no sources here" >&2
  exit 1
fi

if [ "${1:-}" = "--check" ]; then
  if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/ge-format.log; then
    grep -E "^[^ ].*: (error|warning):" /tmp/ge-format.log | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
    echo "run: bash scripts/format.sh"
    exit 1
  fi
  echo "format: ${#files[@]} files formatted"
else
  clang-format -i "${files[@]}"
fi

#!/usr/bin/env bash
# Formats every C and C++ source the project tracks with clang-format and the
# checkout's .clang-format. With --check it changes nothing and fails when a
# file is not formatted, naming it.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.c' \
  | grep -v '/generated/' || true)
[ ${#files[@]} -gt 0 ] || exit 0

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

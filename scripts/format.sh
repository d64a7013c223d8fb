#!/usr/bin/env bash
# Formats the tree with the project's .clang-format, or checks it.
# Usage: bash scripts/format.sh          rewrite every C++ file that differs
#        bash scripts/format.sh --check  list the files that differ; exit 1 if any
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# New files count before they are added, so that a file is formatted before its first commit.
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' '*.c' '*.hpp')
if [ "${1:-}" = "--check" ]; then
  if ! out="$(printf '%s\0' "${files[@]}" | xargs -0 -r -n 100 clang-format --dry-run -Werror 2>&1)"; then
    echo "These files differ from .clang-format (run: bash scripts/format.sh):" >&2
    printf '%s\n' "$out" | grep -oE '^[^:]+\.(cpp|h|c|hpp):' | tr -d ':' | sort -u | sed 's/^/  /' >&2
    exit 1
  fi
  echo "format: ${#files[@]} files checked, all formatted"
else
  printf '%s\0' "${files[@]}" | xargs -0 -r clang-format -i
fi

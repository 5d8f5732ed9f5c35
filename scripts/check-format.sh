#!/usr/bin/env bash
# Fails when a C++ file is not formatted as .clang-format says; with --fix,
# formats them. CI runs the check; run it with --fix before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
# Files not yet added to git count too, so a new file is checked before its commit.
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
if [[ "${1:-}" == "--fix" ]]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
fi

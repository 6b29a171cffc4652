#!/usr/bin/env bash
# Fails when a C++ file of the tree is not laid out as .clang-format says
# (Debian's clang-format 14); prints the files that are not.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh clang-format
files=$(git ls-files '*.cc' '*.h')
# shellcheck disable=SC2086
clang-format --dry-run --Werror $files
echo "check-format: $(echo "$files" | wc -l) files laid out as .clang-format says"

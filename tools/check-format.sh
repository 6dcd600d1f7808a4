#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what clang-format (the repo's config) makes
# of it, and names the files.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' |
    xargs -0 -r -n 64 -P "$(nproc)" clang-format --dry-run 2>&1 | grep -E '^[^ ]+:[0-9]+:[0-9]+: ' || true)
if [[ -n "$out" ]]; then
    printf 'Not formatted (fix with clang-format -i FILE):\n' >&2
    printf '%s\n' "$out" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2
    exit 1
fi

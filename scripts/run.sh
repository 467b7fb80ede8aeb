#!/usr/bin/env bash
# Builds memoban and runs it with the given command line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target memoban -j"$(nproc)" >/dev/null
exec build/app/memoban "$@"

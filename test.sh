#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds pagefold and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh test
scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)" "$@"

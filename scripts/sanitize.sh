#!/usr/bin/env bash
# Builds pagefold with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ (without
# the desktop program) and runs every other test suite under them.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAGEFOLD_SANITIZE=ON \
  -DPAGEFOLD_APP=OFF -DPAGEFOLD_BENCH=OFF "$@" >/dev/null
cmake --build build-asan --parallel "$(nproc)"
ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)"

#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds pagefold and runs it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh build
scripts/build.sh
exec build/bin/pagefold-cli "$@"

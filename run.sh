#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds pagefold and starts its window.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh build
scripts/build.sh
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "pagefold is a desktop program and needs a display: set DISPLAY, or run it on a virtual" >&2
  echo "screen with: xvfb-run -a ./run.sh   (the command-line tool is build/bin/pagefold-cli)" >&2
  exit 1
fi
exec build/bin/pagefold "$@"

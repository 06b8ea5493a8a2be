#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds pagefold and starts its window.
# Without a display it runs the command-line front end instead, with the same arguments.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh build
scripts/build.sh
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: running pagefold-cli (set DISPLAY, or use xvfb-run -a ./run.sh, for the window)." >&2
  exec build/bin/pagefold-cli "$@"
fi
exec build/bin/pagefold "$@"

#!/usr/bin/env bash
# Builds pagefold for release into build-release/ and makes its Debian package there
# (build-release/pagefold_<version>_<architecture>.deb). Extra arguments go to cmake's
# configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh build
# cpack's dependency scan needs dpkg-shlibdeps and file.
if ! command -v dpkg-shlibdeps >/dev/null || ! command -v file >/dev/null; then
  sudo_cmd=$([[ $(id -u) -ne 0 ]] && echo sudo || true)
  $sudo_cmd apt-get install -y -qq dpkg-dev file >/dev/null
fi
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPAGEFOLD_TESTS=OFF \
  -DPAGEFOLD_BENCH=OFF "$@" >/dev/null
cmake --build build-release --parallel "$(nproc)"
rm -f build-release/pagefold_*.deb
(cd build-release && cpack -G DEB)
ls build-release/pagefold_*.deb

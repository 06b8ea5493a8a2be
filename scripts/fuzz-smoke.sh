#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz-smoke/ and runs each one briefly over
# its seeds (tests/fuzz/seeds), two at a time; fails when any target reports a crash, a leak, a
# sanitizer error, a hang or an allocation beyond the memory limit. The findings' inputs are kept
# in build-fuzz-smoke/findings/. FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
build="build-fuzz-smoke"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DPAGEFOLD_FUZZ=ON -DPAGEFOLD_TESTS=OFF \
  -DPAGEFOLD_BENCH=OFF -DPAGEFOLD_APP=OFF "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fuzz_targets

# The seed folder of each target; the image readers share the PDF library's seeds where the
# formats agree.
seeds_of() {
  case "$1" in
    jpg) echo tests/fuzz/seeds/pdflib_jpeg ;;
    tif) echo tests/fuzz/seeds/pdflib_tiff ;;
    jp2 | j2k) echo tests/fuzz/seeds/pdflib_jpeg2000 ;;
    *) echo "tests/fuzz/seeds/$1" ;;
  esac
}

work=$build/smoke
rm -rf "$work" "$build/findings"
mkdir -p "$work" "$build/findings"

# Runs one target; its output goes to a log that is shown when it fails.
run_target() {
  local name=$1 seeds
  seeds=$(seeds_of "$name")
  if [[ ! -d $seeds ]]; then
    echo "no seeds for fuzz_$name: $seeds is missing" >"$work/$name.log"
    return 1
  fi
  mkdir -p "$work/$name" "$build/findings/$name"
  "$build/bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name/" "$work/$name" "$seeds" >"$work/$name.log" 2>&1
}

targets=()
for binary in "$build"/bin/fuzz_*; do
  targets+=("${binary##*/fuzz_}")
done

failed=()
running=()
finish_one() {
  local name=${running[0]}
  running=("${running[@]:1}")
  if wait "${pids[$name]}"; then
    echo "fuzz_$name: ok ($(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/$name.log" |
      grep -o '[0-9]*$' || echo '?') runs)"
  else
    echo "fuzz_$name: FAILED"
    tail -n 40 "$work/$name.log"
    failed+=("$name")
  fi
}

declare -A pids
jobs_at_once=$(nproc)
for name in "${targets[@]}"; do
  if ((${#running[@]} >= jobs_at_once)); then
    finish_one
  fi
  run_target "$name" &
  pids[$name]=$!
  running+=("$name")
done
while ((${#running[@]} > 0)); do
  finish_one
done

if ((${#failed[@]} > 0)); then
  echo "fuzzing found problems in: ${failed[*]} (inputs in $build/findings)"
  exit 1
fi
echo "all ${#targets[@]} fuzz targets ran ${seconds}s each without findings"

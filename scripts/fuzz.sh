#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time, built with clang in its own
# folder, build-fuzz/, next to the GCC build. Findings stay in
# build-fuzz/corpus/TARGET/.
#   scripts/fuzz.sh TARGET SECONDS MAX_LEN SEEDS...
set -euo pipefail
cd "$(dirname "$0")/.."
target="$1" seconds="$2" max_len="$3"
shift 3
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVANTIS_QT=OFF -DMORVANTIS_TESTS=OFF -DMORVANTIS_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "morvantis_fuzz_$target"
mkdir -p "$build/corpus/$target"
"$build/bin/morvantis_fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" \
  "$build/corpus/$target" "$@"

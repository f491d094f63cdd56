#!/usr/bin/env bash
# Fuzzes the tag map reader with libFuzzer for a bounded time (default 60 s).
# Builds with clang in its own folder, build-fuzz/, next to the GCC build.
#   scripts/fuzz-tagmap.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVANTIS_QT=OFF -DMORVANTIS_TESTS=OFF -DMORVANTIS_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j"$(nproc)" --target morvantis_fuzz_tagmap
mkdir -p "$build/corpus/tagmap"
"$build/bin/morvantis_fuzz_tagmap" -max_total_time="$seconds" -max_len=65536 \
  "$build/corpus/tagmap" fuzz/corpus/tagmap

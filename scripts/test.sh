#!/usr/bin/env bash
# Sets up, builds with warnings as errors and the sanitizers, and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DMORVANTIS_WERROR=ON -DMORVANTIS_SANITIZE=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"

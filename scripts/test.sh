#!/usr/bin/env bash
# Sets up, builds with warnings as errors and the sanitizers in build-test/,
# and runs all tests; as root also the package test (it installs the .deb
# with apt-get). build/ stays the demo's Release build (scripts/demo.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-test -DMORVANTIS_WERROR=ON -DMORVANTIS_SANITIZE=ON
cmake --build build-test -j"$(nproc)"
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
if [ "$(id -u)" -eq 0 ]; then
  scripts/package-test.sh
else
  echo "test.sh: the package test needs root (apt-get); run scripts/package-test.sh as root" >&2
fi

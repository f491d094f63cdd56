#!/usr/bin/env bash
# Fuzzes the HMI project and language file readers with libFuzzer for a bounded time (default 60 s).
#   scripts/fuzz-project.sh [SECONDS]
exec "$(dirname "$0")/fuzz.sh" project "${1:-60}" 65536 fuzz/corpus/project

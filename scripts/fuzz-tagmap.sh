#!/usr/bin/env bash
# Fuzzes the tag map reader with libFuzzer for a bounded time (default 60 s).
#   scripts/fuzz-tagmap.sh [SECONDS]
exec "$(dirname "$0")/fuzz.sh" tagmap "${1:-60}" 65536 fuzz/corpus/tagmap

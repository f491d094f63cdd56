#!/usr/bin/env bash
# Fuzzes the ini reader with libFuzzer for a bounded time (default 60 s).
#   scripts/fuzz-ini.sh [SECONDS]
exec "$(dirname "$0")/fuzz.sh" ini "${1:-60}" 65536 fuzz/corpus/ini

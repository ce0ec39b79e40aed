#!/usr/bin/env bash
# demo-output-probe tells scripts/demo whether the session would be heard:
# 0 when an output device opens, 1 when none does; and it says nothing.
#   output_probe_test.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
: >"$scratch/asound-empty.conf"
printf '[wave]\nfile = %s\n' "$scratch/probe.wav" >"$scratch/wave.conf"
failures=0
check() {
    local expected=$1 what=$2
    shift 2
    local status=0
    env ALSOFT_CONF=/dev/null ALSOFT_LOGLEVEL= "$@" "$build/demo-output-probe" \
        >"$scratch/out" 2>/dev/null || status=$?
    if [ "$status" -ne "$expected" ] || [ -s "$scratch/out" ]; then
        echo "FAIL: $what: exit code $status, expected $expected; said: $(cat "$scratch/out")" >&2
        failures=$((failures + 1))
    fi
}
check 0 "a backend that opens" ALSOFT_DRIVERS=null
check 0 "a WAV file as the device" ALSOFT_DRIVERS=wave ALSOFT_CONF="$scratch/wave.conf"
check 1 "ALSA without a device" ALSOFT_DRIVERS=alsa ALSA_CONFIG_PATH="$scratch/asound-empty.conf"
check 1 "no backend at all" ALSOFT_DRIVERS=nonexistent
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# soundctl's bash completion: each case is the words typed so far (the last
# one being completed) and the words the completion must offer, or must offer
# exactly when the expectation starts with '='.
#   completion_test.sh COMPLETION_FILE SOUNDCTL
set -euo pipefail
completion=$1
soundctl=$2
source "$completion"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/sounds-dir"
touch "$scratch/sounds-file.wav"

failures=0
check() {
    local typed=$1 expected=$2
    local -a words
    read -r -a words <<<"$typed"
    [[ $typed == *" " ]] && words+=("")
    COMP_WORDS=("$soundctl" "${words[@]}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _soundctl || true
    local offered=" ${COMPREPLY[*]} "
    if [[ $expected == =* ]]; then
        local sorted_offered sorted_expected
        sorted_offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
        sorted_expected=$(printf '%s\n' ${expected#=} | sort)
        [[ $sorted_offered == "$sorted_expected" ]] && return 0
    else
        local word missing=""
        for word in $expected; do
            [[ $offered == *" $word "* ]] || missing+=" $word"
        done
        [[ -z $missing ]] && return 0
    fi
    echo "FAIL: soundctl $typed| offered:$offered expected: $expected" >&2
    failures=$((failures + 1))
}

cases=(
    # commands, before and after global options
    "play-s|=play-sample play-sample-in-3d play-sample-batch play-sample-flat"
    "--dir /tmp get-cd|=get-cd-track-count get-cd-track-length"
    "-v r|raw run"
    # a command's fields, then the global options
    "play-sample --|--slot --frequency --volume --pan --loop --dir --timeout"
    "--timeout 100 play-sample --v|=--volume --verbose"
    "serve --c|=--chdir"
    "play-flat-batch --e|=--entry"
    "play-3d-batch --entry --slot 1 --po|=--position --poll-us"
    # the words a field takes: sentinels, presets, flags joined with '+'
    "play-sample --frequency |=default native"
    "set-eax-environment --environment c|=concert-hall cave carpeted-hallway city"
    "load-sample --flags 3d+over-|=3d+over-vol 3d+over-pos 3d+over-dist"
    "set-3d-listener --position |=absent"
    "play-sample --slot |="
    # files and directories
    "--dir $scratch/sounds-|=$scratch/sounds-dir"
    "load-sample --file $scratch/sounds-f|=$scratch/sounds-file.wav"
    "run --start --binary $scratch/sounds-f|=$scratch/sounds-file.wav"
)
for entry in "${cases[@]}"; do
    check "${entry%%|*}" "${entry#*|}"
done
[ "$failures" -eq 0 ] || exit 1
echo "${#cases[@]} completion cases held"

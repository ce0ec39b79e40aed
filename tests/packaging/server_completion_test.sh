#!/usr/bin/env bash
# soundserver's bash completion: its options from its --help, and the output
# devices --device takes, whole and quoted, from its --list-devices (OpenAL
# Soft's null backend alone lists "No Output").
#   server_completion_test.sh COMPLETION_FILE SOUNDSERVER
set -euo pipefail
completion=$1
soundserver=$2
source "$completion"
export ALSOFT_DRIVERS=null

failures=0
check() {
    local expected=$1
    shift
    COMP_WORDS=("$soundserver" "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _soundserver || true
    local offered
    offered=""
    ((${#COMPREPLY[@]} == 0)) || offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    [[ $offered == "$expected" ]] && return 0
    echo "FAIL: soundserver $*| offered: '$offered' expected: '$expected'" >&2
    failures=$((failures + 1))
}

check "--device --dir --drive " --d
check "--list-devices " --l
check 'No\ Output ' --device ""
check 'No\ Output ' --device No
check "" --device Nowhere
check "" --voices ""
[ "$failures" -eq 0 ] || exit 1
echo "completion cases held"

#!/usr/bin/env bash
# soundserver's bash completion: its options from the usage line of its
# --help, a folder after --dir, and the output devices --device takes, whole
# and quoted, from its --list-devices (OpenAL Soft's null backend alone lists
# "No Output").
#   server_completion_test.sh COMPLETION_FILE SOUNDSERVER
set -euo pipefail
completion=$1
soundserver=$2
source "$completion"
export ALSOFT_DRIVERS=null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/games-dir"

failures=0
offered() {
    COMP_WORDS=("$soundserver" "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _soundserver || true
    ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
check() {
    local expected=$1
    shift
    local got
    got=$(offered "$@")
    [[ $got == "$expected" ]] && return 0
    echo "FAIL: soundserver $*| offered: '$got' expected: '$expected'" >&2
    failures=$((failures + 1))
}

# Every option of the usage line, whichever side added it.
all=$(offered --)
for option in --dir --trace --drive --quiet --voices --device --list-devices --headphones \
    --help --version; do
    [[ " $all" == *" $option "* ]] || {
        echo "FAIL: '--' offers '$all', not $option" >&2
        failures=$((failures + 1))
    }
done
check "--device --dir --drive " --d
check "--headphones --help " --h
check "--list-devices " --l
check "$scratch/games-dir " --dir "$scratch/games-"
check 'No\ Output ' --device ""
check 'No\ Output ' --device No
check "" --device Nowhere
check "" --voices ""
[ "$failures" -eq 0 ] || exit 1
echo "completion cases held"

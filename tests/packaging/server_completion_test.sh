#!/usr/bin/env bash
# soundserver's bash completion: the options of the built server, and a
# folder after --dir.
#   server_completion_test.sh COMPLETION_FILE SOUNDSERVER
set -euo pipefail
completion=$1
soundserver=$2
source "$completion"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/games-dir"

failures=0
check() {
    local -a words=("$soundserver" "$@")
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _soundserver
    echo "${COMPREPLY[*]}"
}
offered=$(check "--")
for option in --dir --trace --drive --headphones --help --version; do
    [[ " $offered " == *" $option "* ]] || {
        echo "FAIL: '--' offers '$offered', not $option" >&2
        failures=$((failures + 1))
    }
done
[ "$(check --h)" = "--headphones --help" ] || {
    echo "FAIL: '--h' offers '$(check --h)'" >&2
    failures=$((failures + 1))
}
[ "$(check --dir "$scratch/games-")" = "$scratch/games-dir" ] || {
    echo "FAIL: --dir offers '$(check --dir "$scratch/games-")'" >&2
    failures=$((failures + 1))
}
[ "$failures" -eq 0 ] || exit 1
echo "soundserver completion held"

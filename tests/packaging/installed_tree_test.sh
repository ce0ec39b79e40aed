#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a user gets there:
# the programs, the manual pages, the bash completion and the documents, and
# that the installed soundctl drives the installed server beside it.
#   installed_tree_test.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/soundserver bin/soundctl; do
    [ -x "$prefix/$file" ] || fail "$file is not installed as a program"
done
for file in share/man/man1/soundserver.1.gz share/man/man1/soundctl.1.gz \
    share/bash-completion/completions/soundctl share/bash-completion/completions/soundserver \
    share/doc/soundserver/README.md share/doc/soundserver/LICENSE \
    share/doc/soundserver/copyright share/doc/soundserver/changelog.gz; do
    [ -s "$prefix/$file" ] || fail "$file is missing or empty"
done

# The installed README is a user's: none of the source tree's paths or
# scripts, which an installed copy does not come with, but how to play a
# game with the server.
readme=$prefix/share/doc/soundserver/README.md
if named=$(grep -nE '(^|[ `(])(scripts|build|tests|bench|tools|docs|demo|fuzz|testkit|packaging|dos_client|client)/|ARCHITECTURE|source tree' "$readme"); then
    fail "the installed README names the source tree: $named"
fi
for heading in "## Play a program with it" "## DOSBox and Wine" "## soundctl"; do
    grep -qx "$heading" "$readme" || fail "the installed README has no '$heading'"
done

# The pages render without complaint, and soundctl's lists the commands the
# installed soundctl knows, each with its code.
for page in soundserver soundctl; do
    warnings=$(zcat "$prefix/share/man/man1/$page.1.gz" | groff -man -ww -z 2>&1)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
done
page=$(zcat "$prefix/share/man/man1/soundctl.1.gz" | groff -man -Tascii -P-c -P-b -P-u 2>/dev/null)
listed=0
while read -r name code _; do
    [[ $code =~ ^[0-9]+$ ]] || continue
    grep -q -- "^ *$name ($code)" <<<"$page" || fail "soundctl.1 does not list $name ($code)"
    listed=$((listed + 1))
done < <("$prefix/bin/soundctl" --help | sed -n '/^Commands/,$p' | tail -n +2)
[ "$listed" -ge 30 ] || fail "soundctl --help listed only $listed commands"
zcat "$prefix/share/man/man1/soundserver.1.gz" | grep -q '"soundserver @PROJECT_VERSION@"' &&
    fail "soundserver.1 kept its template's version placeholder"

# The installed soundctl finds the installed server beside it: run from a
# directory without a build/soundserver, a session with the server started by
# the script ends with the quit it sends.
work=$scratch/work
mkdir -p "$work"
cat >"$scratch/session.soundctl" <<'SCRIPT'
opening --frequency 44100
set-master-volume --volume 50
quit
SCRIPT
(cd "$scratch" && timeout 60 "$prefix/bin/soundctl" --dir "$work" run --start \
    --env ALSOFT_DRIVERS=null --env "ALSOFT_CONF=/dev/null" session.soundctl) ||
    fail "the installed soundctl could not run a session on the installed server"
echo "installed tree in $prefix checked"

#!/usr/bin/env bash
# The installed server prints the project's version.
#   installed_version_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
# Run in a directory of its own: a server that does not know the option would
# wait there for a client.
mkdir "$scratch/work"
status=0
output=$(cd "$scratch/work" && timeout 5 "$scratch/prefix/bin/soundserver" --version) || status=$?
if [ "$status" -ne 0 ] || ! grep -qwF -- "$version" <<<"$output"; then
    echo "FAIL: soundserver --version ended with $status and printed '$output'," \
        "not the version $version" >&2
    exit 1
fi
echo "soundserver --version: $output"

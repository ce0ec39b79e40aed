#!/usr/bin/env bash
# demo/record-session on a short session: a tone on the left, then on the
# right. The recording must hold each tone where its command's mark says it
# was sent, within 0.1 s however long the opening took, and the picture must
# be drawn.
#   record_session_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$build/make-demo-sounds" "$scratch/work" >/dev/null
cat >"$scratch/session.soundctl" <<'SCRIPT'
opening --frequency 44100
load-sample --slot 1 --file SOUNDS\TONE.WAV
sleep 400
play-sample --slot 1 --volume 100 --pan 0
sleep 900
play-sample --slot 1 --volume 100 --pan 200
sleep 800
quit
SCRIPT
"$source_dir/demo/record-session" "$build" "$scratch/work" "$scratch/session.soundctl" \
    "$scratch/out.wav" "$scratch/out.png" >"$scratch/soundctl.out" ||
    fail "record-session failed: $(cat "$scratch/soundctl.out")"

marks=$scratch/out.marks.txt
names=$(awk '{ printf "%s ", $2 }' "$marks")
[ "$names" = "opening load-sample play-sample play-sample quit " ] ||
    fail "marks name '$names'"
[ "$(soxi -V1 -c "$scratch/out.wav")" = 2 ] || fail "the recording is not stereo"

# When each channel first sounds, in seconds from the start of the recording.
onsets=$(sox -V1 "$scratch/out.wav" -t dat - | awk '
    /^;/ { next }
    !left && ($2 > 0.02 || $2 < -0.02) { left = $1 }
    !right && ($3 > 0.02 || $3 < -0.02) { right = $1 }
    END { print left + 0, right + 0 }')
read -r left right <<<"$onsets"
first=$(awk '$2 == "play-sample" { print $1; exit }' "$marks")
second=$(awk '$2 == "play-sample" { n++ } n == 2 { print $1; exit }' "$marks")
awk -v heard="$left" -v sent="$first" -v right="$right" -v second="$second" 'BEGIN {
    if (heard == 0 || right == 0) exit 1
    if (heard - sent > 0.1 || sent - heard > 0.1) exit 1
    if (right - second > 0.1 || second - right > 0.1) exit 1
}' || fail "left first sounds at $left s, marked $first s; right at $right s, marked $second s"

file "$scratch/out.png" | grep -q "PNG image data, 2400 x 1200" ||
    fail "no picture: $(file "$scratch/out.png")"
echo "tones heard at $left s and $right s, marked at $first s and $second s"

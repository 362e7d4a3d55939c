#!/usr/bin/env bash
# The node build against the native build: our sample picture drawn and imported for every mode
# that plays must give the same pixels and the same picture file (the page makes its pictures
# with that code), and whole runs of it, with live keys, byte-identical transcripts, companion
# files, tone logs and WAV files (two at once in the live runs), and screens with the same
# pixels (the PNG encoders differ).
# usage: tests/web/identical_results.sh NATIVE_BUILD_DIR WEB_BUILD_DIR
set -euo pipefail
native=$1/pelundo3
tools=$1/tools
node_build=$2/pelundo3-node.js
node_tools=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

answers='{Enter}{Enter}{Enter}0{Enter}A{Enter}S{Enter}L{Enter}R{Enter}R{Enter}S{Enter}{Enter}{Enter}'
# name, adapter, mode, the keys after the answers
cases=(
  "mode13-whole vga 13 {untimed}{Enter}{Enter}{Enter}"
  "mode13-live vga 13 {at 0.5}--{wait 0.7}+++{wait 0.3}7{wait 0.4}*{wait 0.2}2{untimed}{Enter}{Enter}{Enter}"
  "mode13-stop vga 13 {at 2}/{untimed}{Enter}{Enter}"
  "mode1-whole vga 1 {untimed}{Enter}{Enter}{Enter}"
  "mode2-live vga 2 {at 1}++9{untimed}{Enter}{Enter}{Enter}"
  "mode7-whole vga 7 {untimed}{Enter}{Enter}{Enter}"
  "mode8-stop vga 8 {at 3}/{untimed}{Enter}{Enter}"
  "mode9-ega ega 9 {at 1}-{untimed}{Enter}{Enter}{Enter}"
  "mode10-whole vga 10 {untimed}{Enter}{Enter}{Enter}"
  "mode11-live vga 11 {at 1}0{wait 1}9{untimed}{Enter}{Enter}{Enter}"
)
failures=0
for c in "${cases[@]}"; do
  read -r name adapter mode rest <<<"$c"
  for side in native node; do
    mkdir -p "$scratch/$name/$side/screens"
  done
  "$tools/pelundo3-sample" --mode "$mode" -o "$scratch/$name/sample.png"
  "$tools/pelundo3-import" "$scratch/$name/sample.png" --mode "$mode" --adapter "$adapter" \
    -o "$scratch/$name/PELUNDO3.BSV" 2>/dev/null
  node "$node_tools/pelundo3-sample-node.js" --mode "$mode" -o "$scratch/$name/sample-node.png"
  node "$node_tools/pelundo3-import-node.js" "$scratch/$name/sample.png" --mode "$mode" \
    --adapter "$adapter" -o "$scratch/$name/import-node.bsv" 2>/dev/null
  printf '%s' "$mode$answers$rest" >"$scratch/$name/keys.txt"
  for side in native node; do
    d=$scratch/$name/$side
    cp "$scratch/$name/PELUNDO3.BSV" "$d/"
    # The live runs make two recordings at once (--wav and --audio), each synthesised apart.
    second=()
    [[ $name = *-live ]] && second=(--audio "$d/audio.wav")
    run=("$native")
    [ "$side" = node ] && run=(node "$node_build")
    "${run[@]}" --headless --keys "$scratch/$name/keys.txt" --adapter "$adapter" --dir "$d" \
      --wav "$d/music.wav" "${second[@]}" --tones "$d/tones.txt" --screens "$d/screens" \
      >"$d/transcript.txt"
  done
  n=$scratch/$name/native
  w=$scratch/$name/node
  ok=1
  diff=$(compare -metric AE "$scratch/$name/sample.png" "$scratch/$name/sample-node.png" null: 2>&1 || true)
  [ "$diff" = 0 ] || { echo "$name: the sample picture differs in $diff pixels"; ok=0; }
  cmp -s "$scratch/$name/PELUNDO3.BSV" "$scratch/$name/import-node.bsv" ||
    { echo "$name: the imported picture file differs"; ok=0; }
  for f in transcript.txt PELUNDO3.ZEL tones.txt music.wav; do
    cmp -s "$n/$f" "$w/$f" || { echo "$name: $f differs"; ok=0; }
  done
  if [[ $name = *-live ]]; then
    cmp -s "$n/audio.wav" "$w/audio.wav" || { echo "$name: audio.wav differs"; ok=0; }
  fi
  nativeScreens=$(cd "$n/screens" && ls)
  [ "$nativeScreens" = "$(cd "$w/screens" && ls)" ] || { echo "$name: other screens"; ok=0; }
  for s in $nativeScreens; do
    diff=$(compare -metric AE "$n/screens/$s" "$w/screens/$s" null: 2>&1 || true)
    [ "$diff" = 0 ] || { echo "$name: screen $s differs in $diff pixels"; ok=0; }
  done
  tones=$(wc -l <"$n/tones.txt")
  if [ $ok = 1 ]; then
    echo "identical: $name ($tones tones)"
  else
    failures=$((failures + 1))
  fi
done

# A picture named with --answers, in an empty folder: the same run as the picture imported
# first and the answers typed (mode13-whole), on both builds; the folder then holds the
# companion file alone.
whole=$scratch/mode13-whole
for side in native node; do
  d=$scratch/named/$side
  mkdir -p "$d"
  run=("$(realpath "$native")")
  [ "$side" = node ] && run=(node "$(realpath "$node_build")")
  (cd "$d" && "${run[@]}" --headless --answers 13,0,ASLRRS --tones "$scratch/named/$side.tones" \
    "$whole/sample.png" >"$scratch/named/$side.transcript")
  ok=1
  for f in tones transcript; do
    cmp -s "$scratch/named/$side.$f" "$whole/native/$f.txt" ||
      { echo "named-$side: the $f differs from the imported run's"; ok=0; }
  done
  cmp -s "$d/PELUNDO3.ZEL" "$whole/native/PELUNDO3.ZEL" ||
    { echo "named-$side: the companion file differs"; ok=0; }
  [ "$(ls "$d")" = PELUNDO3.ZEL ] || { echo "named-$side: the folder holds $(ls "$d")"; ok=0; }
  if [ $ok = 1 ]; then echo "identical: named-$side (a picture named, --answers)"; else failures=$((failures + 1)); fi
done

echo "$(( ${#cases[@]} + 2 )) cases: $(( ${#cases[@]} + 2 - failures )) identical, $failures different"
[ $failures = 0 ]

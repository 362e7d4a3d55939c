#!/usr/bin/env bash
# Every output option of every program pointed at what a careless or hostile name can reach: a
# device, a full device, a FIFO, a dangling link, a link to the picture, the companion file,
# the key script or another output, the program's own input, a file of mode 0600, and a link
# planted where a predictable temporary name would be. Each case checks that nothing was
# replaced that the user did not name, that nothing was lost, and that the run ended with the
# documented status and at most one line on standard error.
# usage: tests/red_team_outputs.sh NATIVE_BUILD_DIR [WEB_BUILD_DIR]
# (with WEB_BUILD_DIR, the node build's programs instead of the native ones)
set -uo pipefail
build=$(cd "$1" && pwd)
web=${2:+$(cd "$2" && pwd)}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
cases=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The programs' commands (the node build has no export and no composer).
if [ -n "$web" ]; then
  pelundo3=(node "$web/pelundo3-node.js")
  import=(node "$web/pelundo3-import-node.js")
  sample=(node "$web/pelundo3-sample-node.js")
  export=()
  compose=()
else
  pelundo3=("$build/pelundo3")
  import=("$build/tools/pelundo3-import")
  sample=("$build/tools/pelundo3-sample")
  export=("$build/tools/pelundo3-export")
  compose=("$build/tools/pelundo3-compose")
fi

# The fixtures every case starts from: our sample picture, it imported for mode 13, a short run
# (the dialogue, half a second of music, the stop), and the companion file such a run leaves.
fixtures=$scratch/fixtures
mkdir -p "$fixtures"
"$build/tools/pelundo3-sample" --mode 13 -o "$fixtures/in.png"
"$build/tools/pelundo3-import" "$fixtures/in.png" --mode 13 -o "$fixtures/PELUNDO3.BSV" 2>/dev/null
cp "$fixtures/PELUNDO3.BSV" "$fixtures/in.bsv"
printf '%s' '13{Enter}{Enter}{Enter}0{Enter}A{Enter}S{Enter}L{Enter}R{Enter}R{Enter}S{Enter}{Enter}{Enter}{at 0.5}/{untimed}{Enter}{Enter}' >"$fixtures/keys"
(cd "$fixtures" && "$build/pelundo3" --headless --keys keys >/dev/null)
cp "$fixtures/PELUNDO3.ZEL" "$fixtures/companion.zel"

new_mode=$(printf '%o' $((0666 & ~$(umask))))

# A fresh folder $w for one case, holding the fixtures; the companion file only when asked.
fresh() {
  w=$scratch/case
  rm -rf "$w"
  mkdir -p "$w"
  cp "$fixtures/in.png" "$fixtures/in.bsv" "$fixtures/PELUNDO3.BSV" "$fixtures/keys" "$w/"
  [ "${1:-}" = companion ] && cp "$fixtures/companion.zel" "$w/PELUNDO3.ZEL"
  return 0
}

# The command line of the program with its output option naming $1 (and any further
# arguments), in the array command.
command_for() {
  local target=$1
  shift
  case $program in
    pelundo3) command=("${pelundo3[@]}" --headless --keys keys "$option" "$target") ;;
    import) command=("${import[@]}" in.png --mode 13 "$option" "$target") ;;
    export) command=("${export[@]}" in.bsv --mode 13 "$option" "$target") ;;
    sample) command=("${sample[@]}" "$option" "$target") ;;
    compose) command=("${compose[@]}" --picture in.png "$option" "$target") ;;
  esac
  command+=("$@")
}

# Runs it in $w: its status in $status, its standard error in $w/.err.
run() {
  command_for "$@"
  (cd "$w" && timeout 60 "${command[@]}" >/dev/null 2>"$w/.err")
  status=$?
}

# expect CASE STATUS: the status, and one line on standard error for a failure, none otherwise.
expect() {
  cases=$((cases + 1))
  local lines
  lines=$(wc -l <"$w/.err")
  [ "$status" = "$2" ] || fail "$program $option $1: status $status, not $2: $(head -c 300 "$w/.err")"
  if [ "$2" = 0 ]; then
    [ "$lines" = 0 ] || fail "$program $option $1: said $(head -c 300 "$w/.err")"
  else
    [ "$lines" = 1 ] || fail "$program $option $1: $lines lines: $(head -c 300 "$w/.err")"
  fi
  # No temporary file is ever left behind.
  if ls -A "$w" | grep -q '\.part'; then fail "$program $option $1: left $(ls -A "$w" | grep '\.part')"; fi
}

# unchanged CASE FILE FIXTURE: the file is still the fixture's bytes.
unchanged() {
  cmp -s "$w/$2" "$fixtures/$3" || fail "$program $option $1: $2 was changed"
}

device_kept() {
  [ -c "$2" ] && [ "$(stat -c %t:%T "$2")" = "$3" ] || fail "$program $option $1: $2 is no longer the device"
}

check_program() {
  program=$1
  local options=("${@:3}") reads_folder=$2
  for option in "${options[@]}"; do
    local name=out
    [ "$option" = --audio ] && name=out.wav

    # A device is written into, never replaced; a full one fails the output in one line.
    # (--audio tells its format by the name's ending: a device's name has none, a usage error.)
    local written=0 full=1
    [ "$option" = --audio ] && written=2 full=2
    fresh; run /dev/null; expect /dev/null $written; device_kept /dev/null /dev/null 1:3
    fresh; run /dev/full; expect /dev/full $full; device_kept /dev/full /dev/full 1:7

    # A FIFO is streamed into.
    fresh; mkfifo "$w/pipe-$name"; timeout 60 cat "$w/pipe-$name" >"$w/.got" &
    local reader=$!
    run "pipe-$name"; wait $reader; expect fifo 0
    [ -p "$w/pipe-$name" ] || fail "$program $option fifo: the FIFO was replaced"
    [ -s "$w/.got" ] || fail "$program $option fifo: nothing came through the FIFO"

    # A dangling link makes its target; the link stays.
    fresh; ln -s "new-$name" "$w/$name"; run "$name"; expect "dangling link" 0
    [ -L "$w/$name" ] && [ -s "$w/new-$name" ] || fail "$program $option dangling link: not followed"

    # A new file gets the mode of any new file.
    fresh; run "$name"; expect "new file" 0
    [ "$(stat -c %a "$w/$name")" = "$new_mode" ] || fail "$program $option new file: mode $(stat -c %a "$w/$name"), not $new_mode"

    # A replaced file keeps its mode, and is replaced whole.
    fresh; echo old >"$w/$name"; chmod 0600 "$w/$name"; run "$name"; expect "mode 0600" 0
    [ "$(stat -c %a "$w/$name")" = 600 ] || fail "$program $option mode 0600: now $(stat -c %a "$w/$name")"
    [ "$(head -c 4 "$w/$name" | tr -d '\0')" != old ] || fail "$program $option mode 0600: not written"

    # A link planted where a predictable temporary name would be (the name with the
    # process's number) is never followed.
    fresh; echo victim >"$w/victim"; command_for "$name"
    (cd "$w" && timeout 60 sh -c 'ln -s victim "$1.part-$$"; shift; exec "$@"' sh "$name" \
      "${command[@]}" >/dev/null 2>"$w/.err")
    status=$?; rm -f "$w/$name".part-*; expect "planted link" 0
    [ "$(cat "$w/victim")" = victim ] || fail "$program $option planted link: the victim was written"

    if [ "$reads_folder" = yes ]; then
      # The picture, the companion file (there or not yet) and the key script are refused
      # through a link; so is another output through a link.
      fresh companion; ln -s PELUNDO3.BSV "$w/$name"; run "$name"; expect "link to the picture" 2
      unchanged "link to the picture" PELUNDO3.BSV PELUNDO3.BSV
      fresh companion; ln -s PELUNDO3.ZEL "$w/$name"; run "$name"; expect "link to the companion" 2
      unchanged "link to the companion" PELUNDO3.ZEL companion.zel
      fresh; mkdir "$w/sub"; ln -s ../PELUNDO3.ZEL "$w/sub/$name"; run "sub/$name"
      expect "dangling link to the companion" 2
      [ -e "$w/PELUNDO3.ZEL" ] && fail "$program $option dangling link to the companion: the run made it"
      fresh; ln -s keys "$w/$name"; run "$name"; expect "link to the key script" 2
      unchanged "link to the key script" keys keys
      fresh; ln -s in.png "$w/$name"; run "$name" in.png; expect "link to the picture named" 2
      unchanged "link to the picture named" in.png in.png
      local other=--tones
      [ "$option" = --tones ] && other=--midi
      fresh; ln -s other.out "$w/$name"; run "$name" "$other" other.out
      expect "link to another output" 2
      [ -e "$w/other.out" ] && fail "$program $option link to another output: it was written"
    else
      local input=$reads_folder
      if [ -n "$input" ]; then
        # The tool's own input, in another spelling, through a link, as a hard link.
        for spelling in "./sub/../$input" "in.lnk" "in.hard"; do
          fresh; mkdir "$w/sub"; ln -s "$input" "$w/in.lnk"; ln "$w/$input" "$w/in.hard"
          run "$spelling"; expect "its own input as $spelling" 2
          unchanged "its own input as $spelling" "$input" "$input"
        done
      fi
    fi
  done
}

check_program pelundo3 yes --wav --tones --midi --audio --roll --tiles
# The screens: a link planted in the folder where a screen's predictable temporary name would
# be is never followed, and every screen is written.
program=pelundo3 option=--screens
fresh; echo victim >"$w/victim"; mkdir "$w/screens"
(cd "$w" && timeout 60 sh -c 'for s in 0001-key 0002-key 0003-key 0004-key 0005-exit; do
    ln -s ../victim "screens/$s.png.part-$$"; done; exec "$@"' sh "${pelundo3[@]}" --headless \
  --keys keys --screens screens >/dev/null 2>"$w/.err")
status=$?; rm -f "$w"/screens/*.part-*; expect "planted links" 0
[ "$(cat "$w/victim")" = victim ] || fail "pelundo3 --screens planted links: the victim was written"
[ "$(ls "$w/screens" | grep -c '\.png$')" -ge 3 ] || fail "pelundo3 --screens: screens missing"
if ls -A "$w/screens" | grep -q '\.part'; then fail "pelundo3 --screens: left a temporary file"; fi

check_program import in.png -o
[ ${#export[@]} -gt 0 ] && check_program export in.bsv -o
check_program sample "" -o
[ ${#compose[@]} -gt 0 ] && check_program compose in.png -o --keys-out

# Standard output that cannot be written loses what was asked for: one line and status 1.
w=$scratch/case
for program in pelundo3 import export sample compose; do
  case $program in
    pelundo3) command=("${pelundo3[@]}") ;; import) command=("${import[@]}") ;;
    export) command=("${export[@]}") ;; sample) command=("${sample[@]}") ;;
    compose) command=("${compose[@]}") ;;
  esac
  [ ${#command[@]} -gt 0 ] || continue
  option=--help
  "${command[@]}" --help >/dev/full 2>"$w/.err"; status=$?; expect "into /dev/full" 1
done

echo "$cases cases: $((cases - failures)) as documented, $failures not"
[ $failures = 0 ]

# Shared by the bench scripts; each sources it first thing after `set -euo pipefail`:
#   . "$(dirname "$0")/lib.sh"
# It sets root (the source tree), bin (the build folder's bin, from the script's first argument,
# build-bench by default) and work (a scratch folder removed when the script ends), runs plug-ins
# headless, and keeps the script's standard output as descriptor 3, so that figures reach the
# terminal whatever a measured command's output is sent to.
# shellcheck shell=bash disable=SC2034,SC2154  # the variables are the scripts'
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$root/${1:-build-bench}/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
exec 3>&1

# A generated stretch (it begins and ends idle, so the copies join cleanly) repeated to $samples.
tile() {  # stretch out [bytes a sample (1)]
  python3 "$root/bench/tile_capture.py" "$1" "$2" "$samples" "${3:-1}"
}

# The settings a plug-in's signal generator used, as plugrun's --set arguments, into the array
# sets (a raw capture carries no settings).
generator_settings() {  # plug-in generator-args...
  mapfile -t sets < <("$bin/plugrun" "$@" --list-settings | awk -F'\t' 'NF >= 3 {printf "--set\n%s=%s\n", $1, $3}')
}

# The elapsed time, the seconds and the peak resident memory (MB) in a report of /usr/bin/time -v.
elapsed_of() { sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$1"; }
seconds_of() { elapsed_of "$1" | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }'; }
peak_of() { echo $(($(sed -n 's/.*Maximum resident set size (kbytes): //p' "$1") / 1024)); }

# A command under /usr/bin/time -v (its report in $work/time), then a line to descriptor 3: the
# name (printed with $measure_label), the elapsed time and the peak memory. Its seconds go to
# $last_seconds. A failing command fails the script.
measure_label='%-36s'
measure() {  # name command...
  local name=$1; shift
  /usr/bin/time -v -o "$work/time" "$@"
  measure_report "$name"
}

# The same with the command's output in $work/out and $work/err; a failing command is reported by
# its figures alone.
measure_into_files() {  # name command...
  local name=$1; shift
  /usr/bin/time -v -o "$work/time" "$@" > "$work/out" 2> "$work/err" || true
  measure_report "$name"
}

measure_report() {  # name
  last_seconds=$(seconds_of "$work/time")
  # shellcheck disable=SC2059
  printf "$measure_label %10s  peak %6d MB\n" "$1" "$(elapsed_of "$work/time")" "$(peak_of "$work/time")" >&3
}

# The wall-clock seconds of a command, into $elapsed. The shell's own clock: a `date` on either
# side would add its own start-up (10-15 ms on this machine) to what is measured.
timed() {  # command...
  local start end
  start=${EPOCHREALTIME/,/.}; "$@"; end=${EPOCHREALTIME/,/.}  # a decimal comma in some locales
  elapsed=$(echo "$end - $start" | bc)
}

# A command whose output and exit status do not matter (a start-up run on a short capture that may
# hold nothing the decoder can frame).
run_quietly() { "$@" > /dev/null 2>&1 || true; }

# The floor of a plugrun run, in seconds, printed: its start-up (the command given, a run on a
# short capture), reading the capture from the page cache (cat) and writing the items' bytes (dd of
# the item file into a new file, through user memory as plugrun writes them: cat would hand the
# copy to the kernel, which writes no fresh pages).
floor_seconds() {  # capture items start-up-command...
  local capture=$1 items=$2 start_up read
  shift 2
  timed run_quietly "$@"
  start_up=$elapsed
  timed cat "$capture" > /dev/null
  read=$elapsed
  timed dd if="$items" of="$work/items-copy.txt" bs=1M status=none
  rm -f "$work/items-copy.txt"
  echo "$start_up + $read + $elapsed" | bc
}

#!/usr/bin/env bash
# Start-up as the user waits for it, as whole processes: a bare main frame (vyn_bare_frame) and
# vynTrace with a new document on the simulated QX5532, each from exec until its main window is
# shown and usable (the program says so with VYN_EXIT_WHEN_USABLE set, then closes), taken in
# turn. Prints the medians of the wall time to usable, of the time from there to the process's end
# (closing), of the processor time and of the minor page faults of the whole run (each a first
# touch of a page, costly on virtual machines), and the ratios of vynTrace's to the bare frame's,
# run by run.
#   bench/startup_process.sh [build dir, build-bench] [runs, 15] [display: offscreen or :N of a running X server]
set -euo pipefail
. "$(dirname "$0")/lib.sh"
runs=${2:-15}
display=${3:-offscreen}
if [ "$display" != offscreen ]; then
  export QT_QPA_PLATFORM=xcb DISPLAY=$display
fi
# Settings and profile of the benchmark's own, as a first start would find them after the first run.
export HOME=$work/home XDG_CONFIG_HOME=$work/home XDG_DATA_HOME=$work/home
mkdir -p "$HOME"
python3 - "$runs" "$bin/vyn_bare_frame" "$bin/vynTrace" <<'PY' >&3
import os, statistics, subprocess, sys, time

runs, bare, program = int(sys.argv[1]), sys.argv[2], sys.argv[3]

def start(command, extra):
    env = dict(os.environ, VYN_EXIT_WHEN_USABLE="1", **extra)
    began = time.monotonic()
    child = subprocess.Popen([command], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    line = child.stdout.readline()
    usable = time.monotonic() - began
    child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    ended = time.monotonic() - began
    child.returncode = os.waitstatus_to_exitcode(status)
    if line.strip() != b"usable":
        sys.exit(f"{command} ended without saying it was usable (exit {child.returncode})")
    return usable * 1e3, (ended - usable) * 1e3, (usage.ru_utime + usage.ru_stime) * 1e3, usage.ru_minflt

figures = {"bare frame": [], "vynTrace": []}
start(bare, {})
start(program, {"VYN_SIM_ANALYZERS": "QX5532"})  # a first start makes the settings and fonts' caches
for _ in range(runs):
    figures["bare frame"].append(start(bare, {}))
    figures["vynTrace"].append(start(program, {"VYN_SIM_ANALYZERS": "QX5532"}))
columns = ("to usable, ms", "closing, ms", "processor, ms", "page faults")
print(f"{'':12}" + "".join(f"{c:>15}" for c in columns) + f"   (medians of {runs} runs each)")
for name, taken in figures.items():
    print(f"{name:12}" + "".join(f"{statistics.median(t[i] for t in taken):15.1f}" for i in range(len(columns))))
pairs = list(zip(figures["vynTrace"], figures["bare frame"]))
print(f"{'ratio':12}" + "".join(f"{statistics.median(a[i] / b[i] for a, b in pairs):15.2f}" for i in range(len(columns))))
PY

#!/usr/bin/env bash
# The test command's build stops at a compiler warning in the project's own code, and only there:
# the tree is configured with the options scripts/test gives its build, and a source holding a
# warning is compiled with the flags the build gives one of the project's sources (it must fail)
# and with those of the code Qt's moc writes (it must build, the warning shown).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The options of the test command's build: test_build_options=(<options...> [newline options...]),
# which name the unity part size set before them.
eval "$(grep '^unity_batch=' "$root/scripts/test")"
options=$(sed -n '/^test_build_options=(/,/)$/p' "$root/scripts/test" | tr '\n' ' ' |
  sed 's/^test_build_options=(//; s/)[[:space:]]*$//')
if [ -z "$options" ]; then
  echo "FAIL: no test_build_options found in scripts/test" >&2
  exit 1
fi
eval "set -- $options"
if ! cmake -S "$root" -B "$work/build" -G Ninja "$@" >"$work/configure.log" 2>&1; then
  cat "$work/configure.log" >&2
  echo "FAIL: the tree does not configure with the test command's options: $options" >&2
  exit 1
fi

printf 'int Twice(int value)\n{\n    int spare = 0;\n    return value * 2;\n}\n' >"$work/warns.cpp"
python3 - "$work" "$root" <<'PY'
import json, shlex, subprocess, sys

work, root = sys.argv[1], sys.argv[2]
entries = json.load(open(f"{work}/build/compile_commands.json"))

def command_of(ending):
    for entry in entries:
        if entry["file"].endswith(ending):
            return entry
    sys.exit(f"FAIL: no compile command for {ending}")

def platform_source_command():
    # A source of the platform library, or one of its unity parts (scripts/test builds in parts).
    for entry in entries:
        if "/platform.dir/" in entry["command"] and "autogen" not in entry["file"]:
            return entry
    sys.exit("FAIL: no compile command for a source of the platform library")

def compile_warning_with(entry):
    words = shlex.split(entry["command"])
    words[words.index("-o") + 1] = f"{work}/warns.o"
    words[words.index("-c") + 1] = f"{work}/warns.cpp"
    return subprocess.run(words, cwd=entry["directory"], capture_output=True, text=True)

failures = 0
# case | a source the flags come from | whether the build must stop
for case, entry, stops in (("the project's own code", platform_source_command(), True),
                           ("the code moc writes", command_of("/platform_autogen/mocs_compilation.cpp"), False)):
    result = compile_warning_with(entry)
    stopped = result.returncode != 0
    if stopped != stops or "spare" not in result.stderr:
        failures += 1
        print(f"FAIL {case}: a warning {'stopped' if stopped else 'did not stop'} the build, output:\n"
              f"{result.stderr}", file=sys.stderr)
sys.exit(1 if failures else 0)
PY

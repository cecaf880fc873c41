#!/usr/bin/env python3
"""A test program compiles its own sources without optimising, and the program's code that it
takes into itself (a driver's device, a plug-in's Plug.cpp: compiled for the test, or the plug-in's
own objects) with the build's own flags, so that a fault the optimiser brings out is tested. Read
from the build's compile commands:
    program-code-flags-check.py BUILD_FOLDER"""
import json
import re
import shlex
import sys

# test program | one of its own sources | the program's code it compiles into itself
CASES = (("qx7134_tests", "drivers/gen1/QX7134/tests/Qx7134Test.cpp", "drivers/gen1/QX7134/QX7134Device.cpp"),
         ("spi_tests", "plugins/SPI/tests/SpiDecodeTest.cpp", "plugins/SPI/SpiPlug.cpp"))


def sources_of(entry):
    """The sources a compile command compiles: the file, or the files a unity part includes."""
    if "/Unity/" not in entry["file"]:
        return [entry["file"]]
    with open(entry["file"]) as unit:
        return re.findall(r'^#include "(.*)"', unit.read(), re.M)


def optimisation_of(entry):
    levels = [word for word in shlex.split(entry["command"]) if re.fullmatch(r"-O.*", word)]
    return levels[-1] if levels else "-O0"


def main():
    entries = json.load(open(f"{sys.argv[1]}/compile_commands.json"))
    failures = 0
    for program, own, code in CASES:
        # The compile commands of the program: those whose object lies in a folder named for it.
        commands = [entry for entry in entries if re.search(rf"/{program}(_[a-z]+)?\.dir/", entry["command"])]
        for source, wanted in ((own, "-O0"), (code, "not -O0")):
            # The program's code may be compiled once for the program and the test alike.
            searched = commands if wanted == "-O0" else entries
            found = [entry for entry in searched if any(s.endswith("/" + source) for s in sources_of(entry))]
            levels = [optimisation_of(entry) for entry in found] or [None]
            for level in levels:
                if level is None or (level == "-O0") != (wanted == "-O0"):
                    failures += 1
                    print(f"FAIL {program}: {source} compiled at {level or 'no command found'}, wanted {wanted}",
                          file=sys.stderr)
    return 1 if failures else 0


sys.exit(main())

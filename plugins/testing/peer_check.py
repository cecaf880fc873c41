#!/usr/bin/env python3
"""Decodes the same captures with a plug-in (through plugrun --items) and with sigrok-cli's
decoder of the protocol, and compares what both found: per row, the values in order as numbers,
and where each item starts and ends within the protocol's own boundary rule.

    peer_check.py PLUGRUN PLUGIN.plu CASES.json [--captures DIR]

CASES.json (one per plug-in, beside its tests):
  {
    "decoder": "spi",                                  sigrok's decoder
    "rows": {"MOSI": "mosi-data", "MISO": "miso-data"}, plugrun row -> sigrok annotation class
    "start_bits": 0.5, "end_bits": 1.0,                 tolerances in bit times of the item (end_bits
                                                        null: the ends follow other rules, not compared)
    "bits": 8,                                          bits per item (its duration / bits = a bit time)
    "row_bits": {"USB#3": 7},                           the same for one row
    "decimal": ["addr"],                                annotations whose values sigrok writes in decimal
  A row "NAME#T" is the items of type T in the plug-in's row NAME.
    "cases": [
      {"name": "...", "plugrun": [...args...], "sigrok": "spi:cs=0:clk=1:...",
       "channels": 4, "rate": 1000000, "bits": 12}     a generated capture (written with --write-raw)
      {"name": "...", "capture": "spi/x.bin.xz", ...}   a capture of the shared set (its rate and
                                                         channel count come from its MANIFEST.tsv)
      {..., "differs": "why"}                           the plug-in deliberately decodes this one
    ]                                                    otherwise: shown, with the reason, not failed
  }
Without sigrok-cli the check says so and passes (exit 0), so the test command runs anywhere.
"""
import csv
import json
import lzma
import os
import re
import shutil
import subprocess
import sys
import tempfile


def run(args, what):
    result = subprocess.run(args, capture_output=True, text=True, env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
    if result.returncode != 0:
        raise RuntimeError(f"{what} failed ({result.returncode}): {result.stderr.strip()[:400]}")
    return result.stdout


def ours(plugrun, plugin, args):
    """Items per row name: [(start, end, value)]."""
    rows = {}
    lines = run([plugrun, plugin] + args + ["--items"], "plugrun").splitlines()
    for line in lines[1:]:  # the header
        row, kind, value, start, end, _text = line.split("\t", 5)
        rows.setdefault(row, []).append((int(start), int(end), int(value)))
        rows.setdefault(f"{row}#{kind}", []).append((int(start), int(end), int(value)))
    return rows


def peer(raw, channels, rate, decoder_options, annotation, decimal):
    # A stack of decoders ("usb_signalling:...,usb_packet:...") is annotated by its last one.
    top = decoder_options.split(",")[-1].split(":")[0]
    out = run(["sigrok-cli", "-i", raw, "-I", f"binary:numchannels={channels}:samplerate={rate}",
               "-P", decoder_options, "-A", f"{top}={annotation}",
               "--protocol-decoder-samplenum"], "sigrok-cli")
    items = []
    for line in out.splitlines():
        span, _, text = line.partition(" ")
        start, _, end = span.partition("-")
        value = text.rsplit(": ", 1)[-1].strip()  # "spi-1: 9F", "usb_packet-1: Address: 5"
        # A bit string annotation ("1110 (0xe), 4 bits") gives its value in hexadecimal and its
        # width; one of no bits holds nothing to compare.
        bits = re.search(r"(\d+) bits?$", value)
        hexadecimal = re.search(r"\((0x[0-9a-fA-F]+)\)", value)
        if bits and int(bits.group(1)) == 0:
            continue
        if hexadecimal:
            value = hexadecimal.group(1)
        try:
            items.append((int(start), int(end), int(value, 10 if decimal else 16), int(bits.group(1)) if bits else None))
        except ValueError:
            continue  # an annotation that is not a value
    return items


def compare(name, row, mine, theirs, bits, start_bits, end_bits):
    problems = []
    if len(mine) != len(theirs):
        problems.append(f"{row}: {len(mine)} items here, {len(theirs)} from sigrok")
    moved = 0
    for (s1, e1, v1), (s2, e2, v2, width) in zip(mine, theirs):
        if v1 != v2:
            problems.append(f"{row} at {s1}: 0x{v1:X} here, 0x{v2:X} from sigrok (at {s2})")
            continue
        bit = max((e2 - s2) / (width or bits), 1)
        ends_apart = end_bits is not None and abs(e1 - e2) > end_bits * bit
        if abs(s1 - s2) > start_bits * bit or ends_apart:
            problems.append(f"{row} 0x{v1:X}: {s1}-{e1} here, {s2}-{e2} from sigrok")
        if (s1, e1) != (s2, e2):
            moved += 1
    print(f"{'same  ' if not problems else 'DIFFER'} {name} {row}: {len(mine)} items"
          + (f", {moved} with other boundaries within the rule" if moved else ""))
    for p in problems[:10]:
        print("       " + p)
    return not problems


def manifest(captures):
    with open(os.path.join(captures, "MANIFEST.tsv"), newline="") as f:
        return {r["file"]: r for r in csv.DictReader(f, delimiter="\t")}


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    plugrun, plugin, cases_file = sys.argv[1:4]
    captures = sys.argv[5] if len(sys.argv) > 5 and sys.argv[4] == "--captures" else None
    if shutil.which("sigrok-cli") is None:
        print("peer check skipped: sigrok-cli is not installed")
        return 0
    with open(cases_file) as f:
        spec = json.load(f)
    listed = manifest(captures) if captures and os.path.isdir(captures) else {}
    ok = True
    with tempfile.TemporaryDirectory() as work:
        for case in spec["cases"]:
            raw = os.path.join(work, "capture.bin")
            args = list(case.get("plugrun", []))
            if "capture" in case:
                entry = listed.get(case["capture"])
                if entry is None:
                    print(f"skipped {case['name']}: {case['capture']} is not in the captures folder")
                    continue
                with lzma.open(os.path.join(captures, case["capture"])) as src, open(raw, "wb") as dst:
                    shutil.copyfileobj(src, dst)
                channels, rate = int(entry["unitsize"]) * 8, int(entry["samplerate"])
                args = ["--raw", raw, "--rate", str(rate), "--channels", str(channels)] + args
            else:
                channels, rate = case["channels"], case["rate"]
                run([plugrun, plugin] + args + ["--write-raw", raw, "--quiet"], "plugrun --write-raw")
            mine = ours(plugrun, plugin, args)
            for row, annotation in spec["rows"].items():
                if row not in case.get("rows", spec["rows"]):
                    continue
                theirs = peer(raw, channels, rate, case["sigrok"], annotation, annotation in spec.get("decimal", []))
                bits = spec.get("row_bits", {}).get(row, case.get("bits", spec.get("bits", 8)))
                same = compare(case["name"], row, mine.get(row, []), theirs, bits,
                               spec.get("start_bits", 0.5), spec.get("end_bits", 1.0))
                if not same and "differs" in case:
                    print(f"       known difference: {case['differs']}")
                ok &= same or "differs" in case
    return 0 if ok else 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except RuntimeError as e:
        print(f"peer check: {e}", file=sys.stderr)
        sys.exit(1)

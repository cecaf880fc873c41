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
    "shift_by_type": {"2": 12},                         item types whose values are the peer's shifted
                                                        right (compared shifted back)
    "select": {"MOSI": "^DATA:"},                       only our items whose text matches
    "peer_select": "^Data:",                            only sigrok annotations whose text matches
    "cases": [
      {"name": "...", "plugrun": [...args...], "sigrok": "spi:cs=0:clk=1:...",
       "channels": 4, "rate": 1000000, "bits": 12}     a generated capture (written with --write-raw)
      {"name": "...", "capture": "spi/x.bin.xz", ...}   a capture of the shared set (its rate and
    ]                                                    channel count come from its MANIFEST.tsv)
  }
Row keys: "ROW" all of the plug-in row's items; "ROW#T1,T2" those of the item types given;
"ROW@PATTERN" those whose text matches, the value read in hexadecimal from the pattern's group.
Annotations: "class", "class1:class2" (several), "decoder=class" (a decoder of a stack; otherwise
the stack's last decoder), "class/Name" (only sigrok's "Name: N ..." texts, N read in hexadecimal).
A case may set its own "rows" (replacing the spec's), "select", "peer_select", "bits",
"start_bits" and "end_bits"; limit both sides to items starting in [from, until) samples, or
before "compare_before" (with its "why"); leave out sigrok's last "peer_tail" items (a cut frame
the plug-in drops); or name a deliberate difference in "differs" (shown with the reason, not failed).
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


def ours(plugrun, plugin, args, shift_by_type):
    """Items per row name: [(start, end, value, type, text)]."""
    rows = {}
    lines = run([plugrun, plugin] + args + ["--items"], "plugrun").splitlines()
    for line in lines[1:]:  # the header
        row, kind, value, start, end, text = line.split("\t", 5)
        value = int(value) << shift_by_type.get(kind, 0)
        rows.setdefault(row, []).append((int(start), int(end), value, int(kind), text))
    return rows


def row_items(mine, key, select):
    """The (start, end, value) items of a row key, those whose text matches the row's select."""
    if "@" in key:
        row, _, pattern = key.partition("@")
        items = [(s, e, re.fullmatch(pattern, text), text) for s, e, _v, _t, text in mine.get(row, [])]
        items = [(s, e, int(m.group(1), 16), text) for s, e, m, text in items if m]
    else:
        row, _, types = key.partition("#")
        wanted = {int(t) for t in types.split(",")} if types else None
        items = [(s, e, v, text) for s, e, v, t, text in mine.get(row, []) if wanted is None or t in wanted]
    pattern = select.get(key, select.get(row))
    return [(s, e, v) for s, e, v, text in items if pattern is None or re.search(pattern, text)]


def peer_value(text, prefix, decimal):
    """(value, width in bits or None) of an annotation's text after "decoder-1: ", or None."""
    if prefix:
        if not text.startswith(prefix + ": "):
            return None
        words = text[len(prefix) + 2:].split()
        value, base = (words[0] if words else ""), 16
    else:
        value = text.rsplit(": ", 1)[-1].strip()  # "9F", "Address: 5", "Left channel: 00008001"
        base = 10 if decimal else 16
    # A bit string ("1110 (0xe), 4 bits") gives its value in hexadecimal and its width; one of no
    # bits holds nothing to compare. "1304 (0x518)" and "255 / 0xff" give it in hexadecimal too.
    bits = re.search(r"(\d+) bits?$", value)
    hexadecimal = re.search(r"\((0x[0-9a-fA-F]+)\)", value) or re.fullmatch(r"\d+ / (0x[0-9a-fA-F]+)", value)
    if bits and int(bits.group(1)) == 0:
        return None
    if hexadecimal:
        value, base = hexadecimal.group(1), 16
    try:
        return int(value, base), (int(bits.group(1)) if bits else None)
    except ValueError:
        return None  # an annotation that is not a value


def peer(raw, channels, rate, decoder_options, annotation, decimal, peer_select):
    """sigrok's items of the annotation: [(start, end, value, width or None)]."""
    annotation, _, prefix = annotation.partition("/")
    if "=" not in annotation:
        top = decoder_options.split(",")[-1].split(":")[0]  # a stack is annotated by its last decoder
        annotation = f"{top}={annotation}"
    out = run(["sigrok-cli", "-i", raw, "-I", f"binary:numchannels={channels}:samplerate={rate}",
               "-P", decoder_options, "-A", annotation, "--protocol-decoder-samplenum"], "sigrok-cli")
    items = []
    for line in out.splitlines():
        span, _, text = line.partition(" ")
        start, _, end = span.partition("-")
        text = text.partition(": ")[2]
        if peer_select and not re.search(peer_select, text):
            continue
        found = peer_value(text, prefix, decimal)
        if found is not None:
            items.append((int(start), int(end), found[0], found[1]))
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


def compare_case(plugrun, plugin, spec, case, raw, channels, rate, args):
    """Compares every row of one case; True when all agree or the case names its difference."""
    def option(name, default):
        return case.get(name, spec.get(name, default))

    mine = ours(plugrun, plugin, args, spec.get("shift_by_type", {}))
    first, until = case.get("from", 0), min(case.get("until", float("inf")), case.get("compare_before", float("inf")))
    if "compare_before" in case:
        print(f"       {case['name']}: items from sample {case['compare_before']} on are left out ({case.get('why', '')})")
    inside = lambda items: [i for i in items if first <= i[0] < until]
    ok = True
    for row, annotation in case.get("rows", spec["rows"]).items():
        theirs = peer(raw, channels, rate, case["sigrok"], annotation, annotation in spec.get("decimal", []),
                      option("peer_select", None))
        tail = case.get("peer_tail", 0)
        if tail:
            print(f"       {case['name']} {row}: sigrok's last {tail} item(s) left out: {theirs[-tail:]}")
            theirs = theirs[:-tail]
        bits = spec.get("row_bits", {}).get(row, option("bits", 8))
        same = compare(case["name"], row, inside(row_items(mine, row, option("select", {}))), inside(theirs), bits,
                       option("start_bits", 0.5), option("end_bits", 1.0))
        if not same and "differs" in case:
            print(f"       known difference: {case['differs']}")
        ok &= same or "differs" in case
    return ok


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
            ok &= compare_case(plugrun, plugin, spec, case, raw, channels, rate, args)
    return 0 if ok else 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except RuntimeError as e:
        print(f"peer check: {e}", file=sys.stderr)
        sys.exit(1)

#!/usr/bin/env python3
"""Decodes generated Wiegand frames with the plug-in (plugrun --items) and with sigrok-cli's
wiegand decoder, whose frames are bit strings ("26 bits 1000...0"), and compares them: the data
bits between the parity bits (from the plug-in's OEM, FC and CC fields or DATA blocks), the two
parity results worked out from sigrok's bits, and where each frame starts.

    wiegand_peer.py PLUGRUN WIEGAND.plu
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing"))
from peer_check import run  # noqa: E402

FIELDS = {26: (0, 8, 16), 34: (0, 16, 16), 39: (0, 17, 20), 44: (8, 12, 22)}
CASES = [
    (26, "0x010001,0xABCDEF,0x000000,0xFFFFFF,0x5A5A5A"),
    (34, "0x12345678,0xFFFF0000"),
    (39, "0x1FFFFFFFFF,0x123456789"),
    (44, "0x2BCDEF01234,0x0"),
    (37, "0x1ABCDEF01,0x2"),  # the "other" format: blocks of 8 bits after one of 3
]
BLOCK_BITS = 8


def frames_of_ours(lines, total):
    """[(start, data bits as text, even result, odd result)] from plugrun --items."""
    frames = []
    if total in FIELDS:
        widths = dict(zip((3, 4, 5), FIELDS[total]))
    else:
        short = (total - 2) % BLOCK_BITS
        widths = None
    for line in lines[1:]:
        _row, kind, value, start, _end, _text = line.split("\t", 5)
        kind, value = int(kind), int(value)
        if kind == 1:
            frames.append([int(start), "", None, None])
            blocks = 0
        elif kind == 2:
            frames[-1][2] = value
        elif kind == 7:
            frames[-1][3] = value
        else:
            if widths is not None:
                width = widths[kind]
            else:
                width = short if blocks == 0 and short else BLOCK_BITS
                blocks += 1
            frames[-1][1] += format(value, f"0{width}b")
    return [tuple(f) for f in frames]


def frames_of_sigrok(raw):
    out = run(["sigrok-cli", "-i", raw, "-I", "binary:numchannels=2:samplerate=1000000", "-P",
               "wiegand:d0=0:d1=1", "-A", "wiegand=state", "--protocol-decoder-samplenum"], "sigrok-cli")
    frames = []
    for line in out.splitlines():
        span, _, text = line.partition(" ")
        words = text.split(": ", 1)[-1].split()
        if len(words) != 3 or words[1] != "bits":
            continue
        bits = words[2]
        data = bits[1:-1]
        half = len(data) // 2
        even = 1 if int(bits[0]) == data[:half].count("1") % 2 else 0
        odd = 1 if int(bits[-1]) != data[half:].count("1") % 2 else 0
        frames.append((int(span.partition("-")[0]), data, even, odd))
    return frames


def main():
    plugrun, plugin = sys.argv[1:3]
    if shutil.which("sigrok-cli") is None:
        print("peer check skipped: sigrok-cli is not installed")
        return 0
    ok = True
    with tempfile.TemporaryDirectory() as work:
        raw = os.path.join(work, "capture.bin")
        for total, frames in CASES:
            args = ["--wiegand", frames, "--wg-bits", str(total), "--set", f"blockBits={BLOCK_BITS}"]
            run([plugrun, plugin] + args + ["--write-raw", raw, "--quiet"], "plugrun --write-raw")
            mine = frames_of_ours(run([plugrun, plugin] + args + ["--items"], "plugrun").splitlines(), total)
            theirs = frames_of_sigrok(raw)
            same = mine == theirs
            print(f"{'same  ' if same else 'DIFFER'} {total} bits: {len(mine)} frames here, {len(theirs)} from sigrok")
            if not same:
                for a, b in zip(mine, theirs):
                    if a != b:
                        print(f"       {a} here, {b} from sigrok")
            ok &= same
    return 0 if ok else 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except RuntimeError as e:
        print(f"peer check: {e}", file=sys.stderr)
        sys.exit(1)

#!/usr/bin/env python3
"""Decodes generated Modified Miller frames with the plug-in (plugrun --items, its bit row) and with
sigrok-cli's miller decoder (its bit string per message), and compares the bits of each frame and
where each frame starts. sigrok reads a message from its first pause as a 0 (the start bit 0 here)
and ends a message that ends in a 1 with the 0 that the line's idle stands for; that 0 is allowed.

    miller_peer.py PLUGRUN MILER.plu
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing"))
from peer_check import run  # noqa: E402

CASES = [  # plugrun's generator options, samples a bit
    (["--miller", "0x55,0xA3,0x00,0xFF,0x80"], 20),
    (["--miller", "0x1234,0xFFFF,0x0001", "--mil-bits", "16", "--mil-parity", "1", "--mil-msb"], 20),
    (["--miller", "0x5A,0x81,0x7F", "--mil-parity", "2"], 20),
    (["--miller", "0x3C,0xC3,0x99", "--mil-samples", "37"], 37),
]


def our_frames(lines):
    """[(start, bits)] of the bit row: a frame is a run of cells each starting where the last ended."""
    frames = []
    end = None
    for line in lines[1:]:
        row, _type, value, start, stop, _text = line.split("\t", 5)
        if row != "Bit":
            continue
        if int(start) != end:
            frames.append([int(start), ""])
        frames[-1][1] += value
        end = int(stop)
    return [tuple(f) for f in frames]


def sigrok_frames(raw, baud):
    out = run(["sigrok-cli", "-i", raw, "-I", "binary:numchannels=1:samplerate=1000000", "-P",
               f"miller:data=0:baudrate={baud}", "-A", "miller=bitstring", "--protocol-decoder-samplenum"],
              "sigrok-cli")
    frames = []
    for line in out.splitlines():
        span, _, text = line.partition(" ")
        frames.append((int(span.partition("-")[0]), text.split(": ", 1)[-1].replace(" ", "")))
    return frames


def same(mine, theirs, bit):
    if len(mine) != len(theirs):
        return False
    for (s1, b1), (s2, b2) in zip(mine, theirs):
        if abs(s1 - s2) > bit / 2 or not (b2 == b1 or (b1.endswith("1") and b2 == b1 + "0")):
            return False
    return True


def main():
    plugrun, plugin = sys.argv[1:3]
    if shutil.which("sigrok-cli") is None:
        print("peer check skipped: sigrok-cli is not installed")
        return 0
    ok = True
    with tempfile.TemporaryDirectory() as work:
        raw = os.path.join(work, "capture.bin")
        for args, bit in CASES:
            run([plugrun, plugin] + args + ["--write-raw", raw, "--quiet"], "plugrun --write-raw")
            mine = our_frames(run([plugrun, plugin] + args + ["--items"], "plugrun").splitlines())
            theirs = sigrok_frames(raw, 1000000 // bit)
            agree = same(mine, theirs, bit)
            print(f"{'same  ' if agree else 'DIFFER'} {' '.join(args)}: {len(mine)} frames here, {len(theirs)} from sigrok")
            if not agree:
                for a, b in zip(mine, theirs):
                    print(f"       {a} here, {b} from sigrok")
            ok &= agree
    return 0 if ok else 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except RuntimeError as e:
        print(f"peer check: {e}", file=sys.stderr)
        sys.exit(1)

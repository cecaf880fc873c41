#!/usr/bin/env python3
"""Checks the OpenTherm plug-in against a small model of the protocol written from its public
definition: a frame is 34 bit cells of one bit period each, every cell changing level in its middle
(a 1 is high then low, a 0 low then high; the line idles low), holding a start bit 1, an even parity
bit over the 32 bits that follow it, the message type (3 bits), four spare bits 0, the data id (8
bits), a 16-bit data value (most significant first) and a stop bit 1. The model samples each cell
at a quarter and three quarters of its period from the frame's first rising edge; the plug-in
decodes the same generated captures (plugrun --items), and both must find the same frames.

    opentherm_model.py PLUGRUN OPENTHERM.plu
"""
import os
import subprocess
import sys
import tempfile

CASES = [
    # (generator value, samples a bit)
    ("4:3:0x1234/4:3:0x5678,0:0x19:0/4:0x19:0x3C80,1:1:0xFFFF", 1000),
    ("7:0xFF:0,2:0x80:0x8001,5:0x55:0xAAAA/6:0x55:1", 500),
    ("3:0:0x0F0F/7:7:0x7777", 1250),
]
CELLS = 34


def run(args):
    result = subprocess.run(args, capture_output=True, text=True,
                            env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0", QT_QPA_PLATFORM="offscreen"))
    if result.returncode != 0:
        raise RuntimeError(f"{args[0]} failed: {result.stderr.strip()[:400]}")
    return result.stdout


def model_frames(samples, channel, bit):
    """[(start, message type, data id, value, parity right)] of one line."""
    level = lambda t: (samples[t] >> channel) & 1 if t < len(samples) else 0
    frames, t = [], 1
    while t < len(samples):
        if not (level(t) == 1 and level(t - 1) == 0):  # a frame begins with the start bit's rise
            t += 1
            continue
        bits = []
        for k in range(CELLS):
            first, second = level(t + k * bit + bit // 4), level(t + k * bit + 3 * bit // 4)
            if first == second:
                break
            bits.append(first)
        if len(bits) == CELLS and bits[0] == 1 and bits[-1] == 1 and bits[5:9] == [0, 0, 0, 0]:
            number = lambda b: int("".join(map(str, b)), 2)
            frames.append((t, number(bits[2:5]), number(bits[9:17]), number(bits[17:33]),
                           sum(bits[1:33]) % 2 == 0))
            t += CELLS * bit
        else:
            t += 1
    return frames


def plugin_frames(items, row):
    frames, frame = [], {}
    for line in items.splitlines()[1:]:
        name, kind, value, start, _end, _text = line.split("\t", 5)
        if name != row:
            continue
        kind, value = int(kind), int(value)
        if kind == 1:
            frame = {"start": int(start)}
        frame[kind] = value
        if kind == 7:
            frames.append((frame["start"], frame[3], frame[5], frame[6], frame[2] == 1))
    return frames


def main():
    plugrun, plugin = sys.argv[1], sys.argv[2]
    ok = True
    with tempfile.TemporaryDirectory() as folder:
        for value, bit in CASES:
            raw = os.path.join(folder, "capture.bin")
            args = [plugrun, plugin, "--opentherm", value, "--ot-bit", str(bit), "--set", "bitOrder=msb",
                    "--write-raw", raw, "--items"]
            items = run(args)
            samples = open(raw, "rb").read()
            for channel, row in ((0, "RXD"), (1, "TXD")):
                mine, theirs = plugin_frames(items, row), model_frames(samples, channel, bit)
                same = mine == theirs and len(mine) > 0
                print(f"{'same' if same else 'DIFF'}   {value} {row}: {len(mine)} frames here, {len(theirs)} in the model")
                if not same:
                    print(f"       here:  {mine}\n       model: {theirs}")
                ok &= same
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes a raw capture of SAMPLES samples by repeating one generated stretch of samples, the way
the plugrun benchmarks make their large captures from a short signal.

    tile_capture.py STRETCH OUT SAMPLES [BYTES_A_SAMPLE (1)]
"""
import sys


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    stretch = open(sys.argv[1], 'rb').read()
    out, samples = sys.argv[2], int(sys.argv[3])
    unit = int(sys.argv[4]) if len(sys.argv) == 5 else 1
    if not stretch:
        sys.exit(f"tile_capture.py: {sys.argv[1]} is empty")
    block = stretch * max(1, (1 << 24) // len(stretch))
    with open(out, 'wb') as f:
        left = samples * unit
        while left > 0:
            f.write(block[:left])
            left -= len(block[:left])


main()

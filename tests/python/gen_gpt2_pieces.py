#!/usr/bin/env python3
"""Writes tests/data/gpt2_pieces.tsv: seeded random texts and where GPT2_REGEX cuts them, as
computed by Python's `re` with the Unicode 16.0 classes spelled out (tests/cpp/gpt2_regex_test.cc
checks the native matcher against it).

Each data line is the UTF-8 text in hex, a tab, then the byte offsets at which the successive
matches end, separated by commas. The matches of every text follow each other without gaps.

Usage: tests/python/gen_gpt2_pieces.py [count] [seed]
"""

import os
import sys

from unicode_oracle import TextGenerator, gpt2_pattern

OUTPUT = os.path.join(os.path.dirname(__file__), "..", "data", "gpt2_pieces.tsv")


def match_ends(pattern, text):
    """Byte offsets where the successive matches end; fails if the matches leave a gap."""
    ends = []
    position = 0
    for match in pattern.finditer(text):
        if match.start() != position:
            sys.exit(f"gap before a match in {text!r}")
        position = match.end()
        ends.append(len(text[:position].encode()))
    if position != len(text):
        sys.exit(f"unmatched tail in {text!r}")
    return ends


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 4000
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 2105
    generator = TextGenerator(seed)
    pattern = gpt2_pattern()
    with open(OUTPUT, "w", encoding="ascii", newline="\n") as f:
        f.write(f"# GPT2_REGEX pieces of {count} random texts (seed {seed}), "
                "written by tests/python/gen_gpt2_pieces.py\n")
        for _ in range(count):
            text = generator.text()
            ends = match_ends(pattern, text)
            f.write(text.encode().hex() + "\t" + ",".join(map(str, ends)) + "\n")


if __name__ == "__main__":
    main()

"""Reference patterns for the native matchers, built for Python's `re` from the Unicode 16.0
property files in tools/unicode-16.0, and a seeded generator of mixed random texts."""

import os
import random
import re

DATA_DIR = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "unicode-16.0")


def read_ranges(name):
    """The inclusive (first, last) code-point ranges of one property file."""
    ranges = []
    with open(os.path.join(DATA_DIR, name + ".txt"), encoding="ascii") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                first, _, last = line.partition("..")
                ranges.append((int(first, 16), int(last or first, 16)))
    return ranges


def class_body(*sets):
    """The inside of an `re` character class holding every code point of the given sets, where
    a set is a property file name or a list of code points."""
    parts = []
    for s in sets:
        ranges = read_ranges(s) if isinstance(s, str) else [(cp, cp) for cp in s]
        parts.extend(f"\\U{a:08x}-\\U{b:08x}" for a, b in ranges)
    return "".join(parts)


def token_pattern():
    """TOKEN_PATTERN with every class spelled out."""
    emoji = "[" + class_body("Emoji_Presentation", "Extended_Pictographic") + "]"
    trailer = "[" + class_body([0xFE0F, 0x20E3], "Emoji_Modifier") + "]"
    unit = class_body("Letter", "Number", [ord("_")])
    space_or_word = class_body("White_Space", "Alphabetic", "Mark", "Decimal_Number",
                               "Connector_Punctuation", "Join_Control")
    operators = [r"!=", r"==", r"<=", r">=", r"<<", r">>", r"\+=", r"-=", r"\*=", r"/=", r"%=",
                 r"&&", r"\|\|", r"->", r"=>", r"::", r":=", r"\.\.\.", r"\.\."]
    return re.compile(
        f"(?:{emoji}(?:\u200d{emoji})*{trailer}*)+"
        f"|[{unit}](?:[{unit}\\-]*[{unit}])?"
        f"|(?:{'|'.join(operators)})"
        f"|[^{space_or_word}]")


def gpt2_pattern():
    """GPT2_REGEX with every class spelled out."""
    letter = class_body("Letter")
    number = class_body("Number")
    space = class_body("White_Space")
    return re.compile(
        f"'s|'t|'re|'ve|'m|'ll|'d| ?[{letter}]+| ?[{number}]+| ?[^{space}{letter}{number}]+"
        f"|[{space}]+(?![^{space}])|[{space}]+")


# Characters and fragments the random texts are made of.
SPECIAL_SPACES = ["\u0085", "\u00a0", "\u1680", "\u2000", "\u2009", "\u2028", "\u2029", "\u202f",
                  "\u205f", "\u3000", "\u200b", "\ufeff", "\x1c", "\x1f"]
CODE_FRAGMENTS = ["def", "foo_bar", "x", "i", "-", "--", "->", "=>", "==", "===", "!=", "<<=",
                  "...", "..", "....", "::", ":=", "&&", "||", "+=", "**=", "%", "(", ")", "{",
                  "}", "[", "]", ";", ",", ".", "'", "\"", "'s", "'t", "'re", "'ve", "'m", "'ll",
                  "'d", "'S", "don't", "we'll", "1e-5", "3.14", "0x1F", "a-b", "a--b", "_",
                  "$var", "#", "@", "\\", "`", "~", "^", "?", "!", "<", ">", "=", "+", "*", "/",
                  "&", "|", ":", "\x00", "\x7f", "\t", "\n", "\r\n", " ", "  ", "   ", "\f", "\v"]
EMOJI_SEQUENCES = ["\U0001F468\u200d\U0001F469\u200d\U0001F467", "\U0001F469\U0001F3FD\u200d\U0001F4BB",
                   "\U0001F44D\U0001F3FD", "\U0001F1FA\U0001F1F8", "1\ufe0f\u20e3", "#\ufe0f\u20e3",
                   "\u00a9\ufe0f", "\u2764\ufe0f", "\u2139", "\U0001F600\u200d", "\u200d\U0001F600",
                   "\U0001F3F3\ufe0f\u200d\U0001F308", "\U0001F600\U0001F3FB\U0001F3FF",
                   "\u270c\U0001F3FC", "\U0001F9D1\u200d\U0001F91D\u200d\U0001F9D1"]
SINGLE_POINTS = [0x200C, 0x200D, 0xFE0F, 0x20E3, 0x203F, 0xFF3F, 0x24B6, 0x00B2, 0x00BD, 0x2167,
                 0x0301, 0x0903, 0x20DD, 0xE000, 0xF8FF, 0xF0000, 0x10FFFD, 0x1F3FB, 0xFFFD, 0x0378,
                 0x0660, 0x0966, 0x16EE, 0x00AA, 0x02B0]
PROPERTY_FILES = ["Letter", "Number", "Mark", "Decimal_Number", "Connector_Punctuation",
                  "White_Space", "Alphabetic", "Emoji_Presentation", "Extended_Pictographic",
                  "Emoji_Modifier"]


class TextGenerator:
    """Seeded random texts mixing code, every script, marks, emoji, private-use characters and
    all kinds of white space."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.ranges = {name: read_ranges(name) for name in PROPERTY_FILES}

    def from_property(self, name):
        first, last = self.rng.choice(self.ranges[name])
        return chr(self.rng.randint(first, last))

    def any_scalar(self):
        cp = self.rng.randint(0, 0x10FFFF - 0x800)
        return chr(cp + 0x800 if cp >= 0xD800 else cp)

    def word(self):
        name = self.rng.choice(["Letter", "Letter", "Number", "Alphabetic"])
        return "".join(self.from_property(name) for _ in range(self.rng.randint(1, 6)))

    def fragment(self):
        kind = self.rng.randrange(8)
        if kind == 0:
            return self.rng.choice(CODE_FRAGMENTS)
        if kind == 1:
            return self.word()
        if kind == 2:
            return self.from_property(self.rng.choice(PROPERTY_FILES))
        if kind == 3:
            return self.rng.choice(EMOJI_SEQUENCES)
        if kind == 4:
            return self.rng.choice(SPECIAL_SPACES)
        if kind == 5:
            return chr(self.rng.choice(SINGLE_POINTS))
        if kind == 6:
            return self.any_scalar()
        return self.rng.choice([" ", "\n", "-", "_", "'"])

    def text(self, max_fragments=24):
        return "".join(self.fragment() for _ in range(self.rng.randint(0, max_fragments)))

"""Shard files and a plain-Python reference of token counting, for the counting tests."""

import gzip
import json
import math
import re

from sorn_tokenizer import _accel

IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")

# The token pattern written for Python's `re`, exact on texts made of ASCII, letters, numbers,
# combining acute accents, joiners, private-use characters and the emoji listed in EMOJI (the
# alphabet of the random texts of the tests): there re's \w is the letters, numbers and '_'.
EMOJI = "[\u00a9\U0001F44D\U0001F468\U0001F469]"
REFERENCE_TOKEN_PATTERN = re.compile(
    rf"""(?:{EMOJI}(?:\u200d{EMOJI})*[\ufe0f\u20e3\U0001F3FB-\U0001F3FF]*)+
    | \w(?:[\w\-]*\w)?
    | (?:!=|==|<=|>=|<<|>>|\+=|-=|\*=|/=|%=|&&|\|\||->|=>|::|:=|\.\.\.|\.\.)
    | [^\s\w\u0300-\u036f\u200c\u200d\ufe0f\u20e3]""",
    re.VERBOSE,
)
COUNT_LIMIT = 2**64


def write_shard(path, lines, newline="\n"):
    """Writes a gzip shard whose lines are the given str or dict items; returns its str path."""
    body = "".join((json.dumps(line) if isinstance(line, dict) else line) + newline for line in lines)
    path.write_bytes(gzip.compress(body.encode("utf-8")))
    return str(path)


def write_shard_bytes(path, data):
    """Writes a gzip shard holding `data` (bytes) as its decompressed content."""
    path.write_bytes(gzip.compress(data))
    return str(path)


def reference_count(text, boost_weight, max_token_len, counts=None, credits=None):
    """Counts tokens and identifier sub-word credits the way the native counter specifies."""
    counts = {} if counts is None else counts
    credits = {} if credits is None else credits
    for token in REFERENCE_TOKEN_PATTERN.findall(text):
        if len(token) > max_token_len:
            continue
        counts[token] = counts.get(token, 0) + 1
        if boost_weight > 0 and IDENTIFIER.fullmatch(token):
            for sub_word in _accel.split_identifier(token):
                if sub_word != token:
                    credits[sub_word] = credits.get(sub_word, 0.0) + boost_weight
    return counts, credits


def credit_count(total):
    """The ceiling of a credit total as an unsigned 64-bit count, saturated."""
    if math.isnan(total) or total <= 0:
        return 0
    if math.isinf(total):
        return COUNT_LIMIT - 1
    return min(math.ceil(total), COUNT_LIMIT - 1)


def reference_fold(shard_results):
    """Merges (counts, credits) pairs in order and folds the rounded-up credit in once."""
    counts, credits = {}, {}
    for shard_counts, shard_credits in shard_results:
        for token, count in shard_counts.items():
            counts[token] = (counts.get(token, 0) + count) % COUNT_LIMIT
        for sub_word, credit in shard_credits.items():
            credits[sub_word] = credits.get(sub_word, 0.0) + credit
    for sub_word, total in credits.items():
        credit = credit_count(total)
        if credit:
            counts[sub_word] = (counts.get(sub_word, 0) + credit) % COUNT_LIMIT
    return counts

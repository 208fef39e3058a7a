"""The native counter against a plain-Python reference on seeded random code-like texts."""

import json
import random

import pytest

from counting_fixtures import reference_count, reference_fold, write_shard
from sorn_tokenizer import _accel

WORDS = [
    "fooBar", "foo_bar", "XMLHttpRequest", "parse2json", "HTTPServer", "_private", "__init__",
    "getX", "x", "i", "self", "ABC", "snake_case_name", "camelCaseName", "v2Beta3", "data_",
    "Über", "naïveCafé", "日本語", "foo-bar", "9lives", "a--b", "1e-5", "x\u00b2", "\ue000",
]
SYMBOLS = ["==", "!=", "->", "=>", "::", "...", "..", "+=", "(", ")", "{", "}", "[", "]",
           ",", ";", ":", ".", "+", "-", "*", "/", "#", "'", '"', "\\", "\U0001F44D",
           "\U0001F468\u200d\U0001F469", "\u00a9\ufe0f", "e\u0301"]
SPACES = [" ", " ", " ", "\n", "    ", "\t", "\r\n", ""]


def random_text(rng, pieces):
    parts = []
    for _ in range(pieces):
        pool = WORDS if rng.random() < 0.6 else SYMBOLS
        parts.append(rng.choice(pool))
        parts.append(rng.choice(SPACES))
    return "".join(parts)


@pytest.mark.parametrize("seed", range(40))
def test_count_in_text_matches_reference(seed):
    rng = random.Random(seed)
    text = random_text(rng, rng.randrange(0, 400))
    weight = rng.choice([0.1, 0.3, 1 / 3, 0.7, 1.0, 0.0, -1.0])
    limit = rng.choice([0, 1, 3, 6, 12, 64, 2**64 - 1])
    assert _accel.count_in_text(text, weight, limit) == reference_count(text, weight, limit)


@pytest.mark.parametrize("seed", range(12))
def test_count_frequencies_matches_reference(tmp_path, seed):
    rng = random.Random(1000 + seed)
    weight = rng.choice([0.1, 0.3, 1 / 3, 0.7, 0.05])
    limit = rng.choice([6, 12, 64])
    paths, shard_results = [], []
    for shard in range(rng.randrange(1, 9)):
        texts = [random_text(rng, rng.randrange(0, 120)) for _ in range(rng.randrange(0, 25))]
        lines = [json.dumps({"text": t, "n": i}, ensure_ascii=rng.random() < 0.5)
                 for i, t in enumerate(texts)]
        paths.append(write_shard(tmp_path / f"shard{shard}.gz", lines))
        counts, credits = {}, {}
        for text in texts:
            reference_count(text, weight, limit, counts, credits)
        shard_results.append((counts, credits))
    assert _accel.count_frequencies(paths, weight, limit) == reference_fold(shard_results)

"""iter_token_strings against Python's `re` running the code-token pattern with every Unicode
16.0 class spelled out."""

import os
import random
import sysconfig

import pytest

from sorn_tokenizer import _accel
from unicode_oracle import TextGenerator, token_pattern

PATTERN = token_pattern()


@pytest.mark.parametrize("seed", [1, 2, 3, 4])
def test_random_texts(seed):
    generator = TextGenerator(seed)
    for _ in range(1000):
        text = generator.text()
        assert _accel.iter_token_strings(text) == PATTERN.findall(text), repr(text)


RUN_ALPHABETS = ["abcXYZ019_", "aZ9_-", " \t\n", "  ", "(.)=-+<>:&|!*", "\u00e9\u4e2d-", "\u00a0 "]


@pytest.mark.parametrize("seed", [5, 6])
def test_random_runs_across_blocks(seed):
    """Runs of every length up to a few 16-byte blocks between the random fragments, so that
    matches start, stop and hand over to non-ASCII characters at every offset of a block."""
    generator = TextGenerator(seed)
    rng = random.Random(seed)
    for _ in range(1000):
        parts = []
        for _ in range(rng.randint(1, 12)):
            if rng.random() < 0.4:
                parts.append(generator.fragment())
            else:
                alphabet = rng.choice(RUN_ALPHABETS)
                parts.append("".join(rng.choice(alphabet) for _ in range(rng.randint(1, 40))))
        text = "".join(parts)
        assert _accel.iter_token_strings(text) == PATTERN.findall(text), repr(text)


def stdlib_sources(count):
    root = sysconfig.get_paths()["stdlib"]
    names = sorted(n for n in os.listdir(root) if n.endswith(".py"))
    for name in names[:count]:
        with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
            yield name, f.read()


def test_python_sources():
    for name, text in stdlib_sources(40):
        assert _accel.iter_token_strings(text) == PATTERN.findall(text), name


@pytest.mark.parametrize("text", [
    "a-" * 50000 + "-",
    "\U0001F600\u200d" * 30000,
    "\U0001F469\U0001F3FD\u200d" * 30000,
    "." * 100001,
    "x\u0301" * 50000,
    "\ue000" * 50000,
])
def test_long_runs(text):
    assert _accel.iter_token_strings(text) == PATTERN.findall(text)

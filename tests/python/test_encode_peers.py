"""Encoding agrees with tiktoken and Hugging Face tokenizers on real code and random texts.

Set SORN_FULL_STDLIB=1 to compare on every .py file of the standard library instead of a sample.
"""

import os

import pytest

from encode_support import (
    PEER_MODELS,
    check_against_peers,
    encoder,
    random_texts,
    stdlib_texts,
    tiktoken_encoding,
)

pytest.importorskip("tiktoken")
pytest.importorskip("tokenizers")

SAMPLE = None if os.environ.get("SORN_FULL_STDLIB") else 200


@pytest.fixture(scope="module")
def code_texts():
    return stdlib_texts(sample=SAMPLE, seed=1)


@pytest.fixture(scope="module")
def fuzz_texts():
    return random_texts(3000, seed=2024)


@pytest.mark.parametrize("name", PEER_MODELS)
def test_stdlib_sources_match_peers(name, code_texts):
    assert len(code_texts) > 100
    check_against_peers(name, code_texts)


@pytest.mark.parametrize("name", PEER_MODELS)
def test_random_texts_match_peers(name, fuzz_texts):
    check_against_peers(name, fuzz_texts)


def test_pieces_follow_unicode_16():
    # U+1C89 CYRILLIC CAPITAL LETTER TJE became a letter in Unicode 16.0 (this interpreter's
    # own tables may be older): it joins the space before it and the letters around it.
    text = "x \u1c89 a\u1c89b"
    pieces = ["x", " \u1c89", " a\u1c89b"]
    enc = tiktoken_encoding("gpt2")
    gpt2 = encoder("gpt2")
    assert gpt2.encode(text) == [i for p in pieces for i in enc._encode_single_piece(p.encode())]
    assert gpt2.decode(gpt2.encode(text)) == text

"""Loops of every kind of call, each ending where it started: Python objects (tracemalloc) and
native memory (resident size) come back to their level."""

import gc
import tracemalloc

import pytest

from hardening_fixtures import (MIB, current_rss, load_encoder, model_paths, pua_mapping,
                                write_shard)
from sorn_tokenizer import _accel

TEXT = "def get_value(self, key):\n    return self._values.get(key, None)  # café 😀\n" * 20
MAPPING = pua_mapping(["get", "value", "self", "key"])


def load_and_drop_model():
    encoder = load_encoder("gpt2-pua")
    assert encoder.vocab_size() > 0


def fail_to_load_model(tmp_path):
    (tmp_path / "bad.json").write_text('{"added_tokens": [], "model": {"vocab": [')
    with pytest.raises(OSError):
        _accel.BPEEncoder(str(tmp_path / "bad.json"), model_paths("gpt2")[1])
    with pytest.raises(OSError):
        _accel.BPEEncoder(str(tmp_path / "missing.json"), model_paths("gpt2")[1])


def text_functions():
    _accel.iter_token_strings(TEXT)
    _accel.split_identifier("parseHTTPResponse_v2")
    _accel.has_secret(TEXT)
    _accel.count_in_text(TEXT, 0.5, 64)
    substituted = _accel.pretokenize_batch([TEXT] * 8, MAPPING)
    _accel.reverse_pua_batch(substituted, MAPPING)
    _accel.sorn_split_text(TEXT, MAPPING)
    _accel.reverse_pua_substitute(_accel.pretokenize_to_string(TEXT, MAPPING), MAPPING)


def failing_calls():
    for call in (lambda: _accel.iter_token_strings("\ud800"),
                 lambda: _accel.pretokenize_batch(["a", None], MAPPING),
                 lambda: _accel.count_in_text(TEXT, "x", 64),
                 lambda: _accel.PreparedMapping({"a": "bc"}, {})):
        with pytest.raises((TypeError, ValueError, UnicodeEncodeError)):
            call()


def count_shards(paths):
    assert _accel.count_frequencies(paths, 0.5, 64)
    with pytest.raises(OSError):
        _accel.count_frequencies(paths + [paths[0] + ".missing"], 0.5, 64)


def encode_and_decode(encoder):
    ids = encoder.encode(TEXT)
    assert encoder.decode(ids) == TEXT
    assert encoder.decode_batch(encoder.encode_batch([TEXT] * 8)) == [TEXT] * 8
    with pytest.raises(OverflowError):
        encoder.decode([-1])


def growth(action, rounds):
    """(Python bytes, resident bytes) gained over `rounds` calls of `action`, after a warm-up."""
    for _ in range(3):
        action()
    gc.collect()
    tracemalloc.start()
    traced_before = tracemalloc.get_traced_memory()[0]
    rss_before = current_rss()
    for _ in range(rounds):
        action()
    gc.collect()
    traced_after = tracemalloc.get_traced_memory()[0]
    tracemalloc.stop()
    return traced_after - traced_before, current_rss() - rss_before


@pytest.fixture(scope="module")
def shard_paths(tmp_path_factory):
    directory = tmp_path_factory.mktemp("shards")
    return [write_shard(directory / f"s{i}.jsonl.gz", [TEXT] * 20) for i in range(4)]


def encoding_action():
    encoder = load_encoder("gpt2-pua")
    return lambda: encode_and_decode(encoder)


# Each case makes its action from the test's temporary directory and shard paths.
CASES = {
    "load": (6, lambda tmp, shards: load_and_drop_model),
    "load_failure": (200, lambda tmp, shards: lambda: fail_to_load_model(tmp)),
    "text_functions": (200, lambda tmp, shards: text_functions),
    "failures": (500, lambda tmp, shards: failing_calls),
    "count_shards": (40, lambda tmp, shards: lambda: count_shards(shards)),
    "encoding": (100, lambda tmp, shards: encoding_action()),
}


@pytest.mark.parametrize("case", CASES)
def test_repeated_calls_return_memory(case, tmp_path, shard_paths):
    rounds, make_action = CASES[case]
    python_bytes, native_bytes = growth(make_action(tmp_path, shard_paths), rounds)
    assert python_bytes < 256 * 1024, f"{case}: Python objects grew by {python_bytes} bytes"
    assert native_bytes < 24 * MIB, f"{case}: resident memory grew by {native_bytes // MIB} MiB"

"""Loops of every kind of call, each ending where it started: Python objects (tracemalloc) and
native memory (resident size) come back to their level."""

import gc
import inspect
import json
import os
import subprocess
import sys
import textwrap
import tracemalloc

import pytest

from hardening_fixtures import (MIB, current_rss, load_encoder, model_paths, pua_mapping,
                                write_shard)
from encode_support import write_model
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


def check_counted_probe(probe):
    """A reference count check needs an object whose count moves: Python 3.15 keeps the ints up to
    1024 immortal, and a stable-ABI module's increments of an immortal object are never undone."""
    assert probe > 1024, probe
    is_immortal = getattr(sys, "_is_immortal", None)
    assert is_immortal is None or not is_immortal(probe), probe


def test_failing_batches_release_the_results_already_built(tmp_path):
    model = write_model(tmp_path, {"a": 3000, " ": 3001})  # no byte tokens: "b" cannot be encoded
    texts = ["a a"] * 300 + ["b"] + ["a"] * 300
    probe = model.encode("a")[0]
    check_counted_probe(probe)
    references = sys.getrefcount(probe)

    def fail():
        with pytest.raises(ValueError):
            model.encode_batch(texts)

    python_bytes, native_bytes = growth(fail, 1000)
    assert sys.getrefcount(probe) == references
    assert python_bytes < 256 * 1024, f"Python objects grew by {python_bytes} bytes"
    assert native_bytes < 24 * MIB, f"resident memory grew by {native_bytes // MIB} MiB"


# Each batch with the interpreter's allocations failing from the n-th on, for many n: a call
# either raises MemoryError or returns its whole result, and leaves no reference behind.
OUT_OF_MEMORY = textwrap.dedent(
    """
    import json, sys, _testcapi
    sys.path.insert(0, {tests!r})
    from hardening_fixtures import load_encoder, pua_mapping
    from sorn_tokenizer import _accel
    {counted_probe_check}
    encoder = load_encoder("gpt2")
    mapping = pua_mapping(["get", "Value"])
    texts = ["getValue(x) + 12 \u00e9"] * 60 + ["z" * 20_000] + ["getValue"] * 60
    ids = encoder.encode_batch(texts)
    substituted = _accel.pretokenize_batch(texts, mapping)
    calls = [lambda: encoder.encode_batch(texts), lambda: encoder.decode_batch(ids),
             lambda: _accel.pretokenize_batch(texts, mapping),
             lambda: _accel.reverse_pua_batch(substituted, mapping)]

    def outcomes(call):
        expected = call()
        seen = set()
        for start in range(0, 600, 3):
            _testcapi.set_nomemory(start)
            try:
                result = call()
            except MemoryError:
                result = None
            finally:
                _testcapi.remove_mem_hooks()
            seen.add("raised" if result is None else "right" if result == expected else "wrong")
        return sorted(seen)

    probe = max(ids[0])
    check_counted_probe(probe)
    references = sys.getrefcount(probe)
    seen = [outcomes(call) for call in calls]
    print(json.dumps([seen, sys.getrefcount(probe) - references]))
    """
)


def test_batches_out_of_memory_raise_with_no_partial_result():
    script = OUT_OF_MEMORY.format(tests=os.path.dirname(os.path.abspath(__file__)),
                                  counted_probe_check=inspect.getsource(check_counted_probe))
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    assert json.loads(result.stdout) == [[["raised", "right"]] * 4, 0]

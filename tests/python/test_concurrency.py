"""Many Python threads on shared encoders and mappings: results equal the serial ones, batch
calls from many threads at once finish, and forked children get a working pool."""

import os
import random
import subprocess
import sys
import textwrap
import threading
import time

import pytest

from hardening_fixtures import load_encoder, pua_mapping, write_shard
from sorn_tokenizer import _accel

THREADS = 16
SECONDS = 3.0
JOIN_TIMEOUT = 120

TEXTS = [
    "def getValue(self):\n    return self._value  # ok",
    "parseHTTPResponse_v2 -> x86_64 := 3.14 ... \u00e9t\u00e9",
    "\U0001F468\u200d\U0001F469\u200d\U0001F467 emoji \ue000\U000f0000 pua",
    "aws_key = 'AKIAIOSFODNN7EXAMPLE'",
    "for (i = 0; i <= n; ++i) total += get(i);" * 20,
    "",
]
MAPPING = pua_mapping(["get", "Value", "self", "parse", "x86_64"])


def shared_operations(shard_paths, encoders):
    """name -> zero-argument call, over shared texts, mapping, shards and encoders."""
    ops = {}
    for i, text in enumerate(TEXTS):
        ops[f"tokens{i}"] = lambda t=text: _accel.iter_token_strings(t)
        ops[f"split{i}"] = lambda t=text: _accel.split_identifier(t)
        ops[f"secret{i}"] = lambda t=text: _accel.has_secret(t)
        ops[f"count{i}"] = lambda t=text: _accel.count_in_text(t, 0.5, 64)
        ops[f"pieces{i}"] = lambda t=text: _accel.sorn_split_text(t, MAPPING)
        ops[f"pretok{i}"] = lambda t=text: _accel.pretokenize_to_string(t, MAPPING)
        ops[f"reverse{i}"] = lambda t=text: _accel.reverse_pua_substitute(t, MAPPING)
        ops[f"is_identifier{i}"] = lambda t=text: _accel.is_identifier(t)
    ops["is_pua"] = lambda: [_accel.is_pua_char(c) for c in "a\ue000\U0010fffd"]
    ops["pretok_batch"] = lambda: _accel.pretokenize_batch(TEXTS * 10, MAPPING)
    ops["reverse_batch"] = lambda: _accel.reverse_pua_batch(TEXTS * 10, MAPPING)
    ops["shards"] = lambda: _accel.count_frequencies(shard_paths, 0.5, 64)
    ops["one_shard"] = lambda: _accel.count_frequencies(shard_paths[:1], 0.5, 64)
    ops["mapping"] = lambda: repr(pua_mapping(["a", "b"]))
    for name, encoder in encoders.items():
        ops[f"{name}_size"] = encoder.vocab_size
        ops[f"{name}_encode"] = lambda e=encoder: [e.encode(t) for t in TEXTS]
        ops[f"{name}_encode_batch"] = lambda e=encoder: e.encode_batch(TEXTS * 10)
        ops[f"{name}_decode"] = lambda e=encoder: e.decode(e.encode(TEXTS[1]))
        ops[f"{name}_decode_batch"] = lambda e=encoder: e.decode_batch(
            [e.encode(t) for t in TEXTS] * 10)
    return ops


@pytest.fixture(scope="module")
def shard_paths(tmp_path_factory):
    directory = tmp_path_factory.mktemp("shards")
    return [write_shard(directory / f"s{i}.jsonl.gz", TEXTS * (i + 1)) for i in range(6)]


@pytest.fixture(scope="module")
def encoders():
    return {"gpt2": load_encoder("gpt2"), "gpt2_pua": load_encoder("gpt2-pua")}


def run_threads(count, work):
    """Starts `count` threads running `work(index)`; returns those still alive after the timeout
    and the errors raised."""
    errors = []

    def guarded(index):
        try:
            work(index)
        except BaseException as error:  # reported by the test
            errors.append(error)

    threads = [threading.Thread(target=guarded, args=(i,), daemon=True) for i in range(count)]
    for thread in threads:
        thread.start()
    deadline = time.monotonic() + JOIN_TIMEOUT
    for thread in threads:
        thread.join(max(0.0, deadline - time.monotonic()))
    return [t for t in threads if t.is_alive()], errors


def test_sixteen_threads_mixing_every_function_match_serial(shard_paths, encoders):
    ops = shared_operations(shard_paths, encoders)
    expected = {name: op() for name, op in ops.items()}
    mismatches = []
    stop_at = time.monotonic() + SECONDS

    def work(index):
        rng = random.Random(index)
        names = list(ops)
        while time.monotonic() < stop_at:
            name = rng.choice(names)
            if ops[name]() != expected[name]:
                mismatches.append(name)

    alive, errors = run_threads(THREADS, work)
    assert not alive, "threads did not finish"
    assert not errors
    assert not mismatches


def test_batch_calls_from_many_threads_at_once_finish(shard_paths, encoders):
    calls = [
        lambda: _accel.pretokenize_batch(TEXTS * 50, MAPPING),
        lambda: _accel.reverse_pua_batch(TEXTS * 50, MAPPING),
        lambda: _accel.count_frequencies(shard_paths, 0.5, 64),
        lambda: encoders["gpt2"].encode_batch(TEXTS * 50),
        lambda: encoders["gpt2_pua"].decode_batch([[1, 2, 3]] * 300),
    ]
    expected = [call() for call in calls]
    start = threading.Barrier(4 * THREADS)
    mismatches = []

    def work(index):
        start.wait()
        for round_ in range(5):
            which = (index + round_) % len(calls)
            if calls[which]() != expected[which]:
                mismatches.append(which)

    alive, errors = run_threads(4 * THREADS, work)
    assert not alive, "batch calls deadlocked"
    assert not errors
    assert not mismatches


FORK_SCRIPT = textwrap.dedent(
    """
    import os, sys, threading
    sys.path.insert(0, {tests!r})
    from hardening_fixtures import load_encoder, pua_mapping, write_shard
    from sorn_tokenizer import _accel

    mapping = pua_mapping(["get", "Value"])
    texts = ["getValue x", "y = get(z)"] * 500
    shards = [write_shard({tmp!r} + f"/s{{i}}.gz", texts[:20]) for i in range(4)]
    encoder = load_encoder("gpt2-pua")

    def batches():
        result = [_accel.pretokenize_batch(texts, mapping), _accel.reverse_pua_batch(texts, mapping),
                  _accel.count_frequencies(shards, 0.5, 64), encoder.encode_batch(texts),
                  encoder.decode_batch([[1, 2]] * 100)]
        return result

    expected = batches()
    busy = threading.Event()
    if {busy_parent!r}:
        def keep_busy():
            while not busy.is_set():
                batches()
        threading.Thread(target=keep_busy, daemon=True).start()
    pid = os.fork()
    if pid == 0:
        os._exit(0 if batches() == expected else 1)
    _, status = os.waitpid(pid, 0)
    busy.set()
    print(os.waitstatus_to_exitcode(status))
    """
)


@pytest.mark.parametrize("busy_parent", [False, True])
def test_batches_in_a_forked_child(tmp_path, busy_parent):
    script = FORK_SCRIPT.format(tests=os.path.dirname(__file__), tmp=str(tmp_path),
                                busy_parent=busy_parent)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            timeout=JOIN_TIMEOUT)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "0"


LONG_TEXT = "getValue" * 150_000


CALLS_ON_LONG_TEXT = {
    "encode": lambda e: e.encode(LONG_TEXT),
    "encode_batch of one": lambda e: e.encode_batch([LONG_TEXT]),
    "encode_batch of two": lambda e: e.encode_batch([LONG_TEXT, LONG_TEXT[:100]]),
    "decode_batch": lambda e: e.decode_batch([e.encode(LONG_TEXT)] * 40),
    "pretokenize_batch of one": lambda e: _accel.pretokenize_batch([LONG_TEXT * 4], MAPPING),
}


@pytest.mark.parametrize("name", CALLS_ON_LONG_TEXT)
def test_other_threads_run_while_a_call_works(encoders, name):
    """The native work runs without the interpreter lock: the longest pause of a Python loop on
    another thread stays well under the length of the call."""
    encoder, call = encoders["gpt2"], CALLS_ON_LONG_TEXT[name]
    call(encoder)
    done = threading.Event()
    took = []

    def run():
        start = time.perf_counter()
        call(encoder)
        took.append(time.perf_counter() - start)
        done.set()

    thread = threading.Thread(target=run)
    last = time.perf_counter()
    longest = 0.0
    thread.start()
    while not done.is_set():
        now = time.perf_counter()
        longest, last = max(longest, now - last), now
    thread.join()
    assert longest < 0.5 * took[0], (longest, took[0])

"""The interpreter exits while daemon threads are inside native calls: every run exits cleanly,
neither killed by a signal nor aborted, whatever point of the call the exit finds them at, the
caller's own Python code that a call runs (an item's `__index__` or `__float__`, a path's
`__fspath__`, a sequence's `__len__` and `__getitem__`) included."""

import os
import subprocess
import sys
import textwrap
from concurrent.futures import ThreadPoolExecutor

import pytest

TESTS = os.path.dirname(os.path.abspath(__file__))
RUNS = 40
AT_ONCE = 12
TIMEOUT = 120

# Two daemon threads loop over one call; once both have made one, the main thread ends 10 ms
# later, when they are inside it.
CHILD = textwrap.dedent(
    """
    import sys, tempfile, threading, time
    sys.path.insert(0, {tests!r})
    from hardening_fixtures import load_encoder, pua_mapping, write_shard
    from sorn_tokenizer import _accel

    encoder = load_encoder("gpt2")
    mapping = pua_mapping(["get", "Value", "self", "return"])
    line = "def getValue(self, x):\\n    return self._value + x  # getValue\\n"
    texts = [line * (1 + i % 7) for i in range(400)]
    text = line * 400
    ids = encoder.encode(text)
    ids_list = encoder.encode_batch(texts)
    substituted = _accel.pretokenize_batch(texts, mapping)
    folder = tempfile.mkdtemp()
    shards = [write_shard(f"{{folder}}/s{{i}}.jsonl.gz", texts[: 40 * (i + 1)]) for i in range(4)]

    class Index:
        def __init__(self, value):
            self.value = value

        def __index__(self):
            return self.value

    class Float:
        def __float__(self):
            return 0.5

    class Path:
        def __init__(self, path):
            self.path = path

        def __fspath__(self):
            return self.path

    class Sequence:  # iterated through its Python __getitem__
        def __init__(self, items):
            self.items = items

        def __len__(self):
            return len(self.items)

        def __getitem__(self, i):
            return self.items[i]

    def refused(call, *arguments):  # the last item is refused once every other is converted
        def run():
            try:
                call(*arguments)
            except TypeError:
                pass
        return run

    index_ids = [Index(i) for i in ids]
    index_ids_list = [[Index(i) for i in item] for item in ids_list]
    paths = [Path(shard) for shard in shards] * 250 + [Path(b"bytes")]
    calls = {{
        "count_frequencies": lambda: _accel.count_frequencies(shards, 0.5, 64),
        "encode_batch": lambda: encoder.encode_batch(texts),
        "decode_batch": lambda: encoder.decode_batch(ids_list),
        "pretokenize_batch": lambda: _accel.pretokenize_batch(texts, mapping),
        "reverse_pua_batch": lambda: _accel.reverse_pua_batch(substituted, mapping),
        "encode": lambda: encoder.encode(text),
        "decode": lambda: encoder.decode(ids),
        "pretokenize_to_string": lambda: _accel.pretokenize_to_string(text, mapping),
        "count_in_text": lambda: _accel.count_in_text(text, 0.5, 64),
        "iter_token_strings": lambda: _accel.iter_token_strings(text),
        "decode of __index__ items": lambda: encoder.decode(index_ids),
        "decode of a Python sequence": refused(encoder.decode, Sequence(ids + [None])),
        "decode_batch of __index__ items": lambda: encoder.decode_batch(index_ids_list),
        "decode_batch of a Python sequence":
            refused(encoder.decode_batch, Sequence(ids_list + [None])),
        "encode_batch of a Python sequence":
            refused(encoder.encode_batch, Sequence(texts + [None])),
        "pretokenize_batch of a Python sequence":
            refused(_accel.pretokenize_batch, Sequence(texts + [None]), mapping),
        "reverse_pua_batch of a Python sequence":
            refused(_accel.reverse_pua_batch, Sequence(substituted + [None]), mapping),
        "count_frequencies of __fspath__ paths":
            refused(_accel.count_frequencies, paths, Float(), Index(64)),
        "count_frequencies of a Python sequence":
            refused(_accel.count_frequencies, Sequence(shards * 250 + [None]), 0.5, 64),
        "count_in_text with __float__ and __index__":
            lambda: _accel.count_in_text(line, Float(), Index(64)),
    }}
    call = calls[{call!r}]

    def loop(looping):
        call()
        looping.release()
        while True:
            call()

    for _ in range(2):
        looping = threading.Semaphore(0)
        threading.Thread(target=loop, args=(looping,), daemon=True).start()
        looping.acquire()
    time.sleep(0.01)
    """
)

CALLS = [
    "count_frequencies",
    "encode_batch",
    "decode_batch",
    "pretokenize_batch",
    "reverse_pua_batch",
    "encode",
    "decode",
    "pretokenize_to_string",
    "count_in_text",
    "iter_token_strings",
    "decode of __index__ items",
    "decode of a Python sequence",
    "decode_batch of __index__ items",
    "decode_batch of a Python sequence",
    "encode_batch of a Python sequence",
    "pretokenize_batch of a Python sequence",
    "reverse_pua_batch of a Python sequence",
    "count_frequencies of __fspath__ paths",
    "count_frequencies of a Python sequence",
    "count_in_text with __float__ and __index__",
]


def exit_statuses(call, runs=RUNS):
    """The exit status of each of `runs` children (negative: the signal that ended it), and the
    error output of those that did not exit with 0."""
    script = CHILD.format(tests=TESTS, call=call)

    def run(_):
        result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                                timeout=TIMEOUT, env={**os.environ, "SORN_NUM_THREADS": "4"})
        return result.returncode, result.stderr

    with ThreadPoolExecutor(AT_ONCE) as children:
        return list(children.map(run, range(runs)))


@pytest.mark.parametrize("call", CALLS)
def test_interpreter_exits_cleanly_while_daemon_threads_are_in_native_calls(call):
    failed = [(status, error) for status, error in exit_statuses(call) if status != 0]
    assert not failed, f"{len(failed)} of {RUNS} runs failed; first: {failed[0]}"


if __name__ == "__main__":  # prints the failed runs of each call: python test_interpreter_exit.py
    for name in sys.argv[1:] or CALLS:
        statuses = [status for status, _ in exit_statuses(name)]
        print(f"{name}: {sum(s != 0 for s in statuses)} of {RUNS} failed {sorted(set(statuses))}")

"""pretokenize_batch and reverse_pua_batch, and the `texts` argument of every batch entry."""

import json
import os
import random
import subprocess
import sys
import textwrap
import threading

import pytest

from sorn_tokenizer import _accel
from sorn_tokenizer._accel import PreparedMapping

M = PreparedMapping({"get": "\ue000"}, {"\ue000": "get"})
WORDS = {"get": "\ue000", "set": "\ue001", "value": "\ue002", "init": "\U000f0000", "->": "\ue003"}
RICH = PreparedMapping(WORDS, {char: word for word, char in WORDS.items()})
BATCHES = ["pretokenize_batch", "reverse_pua_batch"]


def random_texts(count, seed=7):
    rng = random.Random(seed)
    pieces = ["get", "set", "Value", "getValue", "__init__", "x86_64", "->", " ", "\n", "(",
              ")", "=", "é", "日本", "😀", "\ue000", "\ue001", "\U000f0000", "a_b", "9get"]
    return ["".join(rng.choice(pieces) for _ in range(rng.randrange(0, 12)))
            for _ in range(count)]


def test_documented_examples():
    assert _accel.pretokenize_batch(["getValue", "", "x = get"], M) == [
        "\ue000Value", "", "x = \ue000"]
    assert _accel.reverse_pua_batch(["\ue000Value", "", "plain"], M) == ["getValue", "", "plain"]


@pytest.mark.parametrize("name", BATCHES)
def test_empty_and_single_item(name):
    assert getattr(_accel, name)([], M) == []
    assert getattr(_accel, name)(("get",), M) == [
        "\ue000" if name == "pretokenize_batch" else "get"]


def test_batch_equals_single_calls_in_order():
    texts = random_texts(5000)
    assert _accel.pretokenize_batch(texts, RICH) == [
        _accel.pretokenize_to_string(text, RICH) for text in texts]
    substituted = [_accel.pretokenize_to_string(text, RICH) for text in texts]
    assert _accel.reverse_pua_batch(substituted, RICH) == [
        _accel.reverse_pua_substitute(text, RICH) for text in substituted]


def test_sequence_kinds_and_keywords():
    class Text(str):
        pass

    class OnlyGetItem:
        def __getitem__(self, index):
            if index < 2:
                return "get"
            raise IndexError(index)

    assert _accel.pretokenize_batch(("get", "x"), M) == ["\ue000", "x"]
    assert _accel.pretokenize_batch([Text("get")], M) == ["\ue000"]
    assert _accel.pretokenize_batch(texts=["get"], prepared=M) == ["\ue000"]
    assert _accel.pretokenize_batch(b"", M) == []
    assert _accel.pretokenize_batch(OnlyGetItem(), M) == ["\ue000", "\ue000"]


def test_identity_mappings():
    empty = PreparedMapping({}, {})
    texts = ["get", "\ue000", "a b"]
    assert _accel.pretokenize_batch(texts, empty) == texts
    assert _accel.reverse_pua_batch(texts, empty) == texts
    one_way = PreparedMapping({"get": "\ue000"}, {})
    assert _accel.pretokenize_batch(["get"], one_way) == ["\ue000"]
    assert _accel.reverse_pua_batch(["\ue000"], one_way) == ["\ue000"]


NOT_STR = "argument 'texts': '{}' object cannot be converted to 'PyString'"
NOT_SEQUENCE = "argument 'texts': '{}' object cannot be converted to 'Sequence'"

# (texts, prepared, message); every case is a TypeError.
TEXTS_ERRORS = [
    ("get", M, "argument 'texts': a str cannot be taken as a list"),
    ("", M, "argument 'texts': a str cannot be taken as a list"),
    ("get", {}, "argument 'texts': a str cannot be taken as a list"),
    ({"get": 1}, M, NOT_SEQUENCE.format("dict")),
    ({"get"}, M, NOT_SEQUENCE.format("set")),
    ((t for t in ["get"]), M, NOT_SEQUENCE.format("generator")),
    (5, M, NOT_SEQUENCE.format("int")),
    (None, M, NOT_SEQUENCE.format("NoneType")),
    (["get", 1], M, NOT_STR.format("int")),
    (["get", None], M, NOT_STR.format("NoneType")),
    (b"ab", M, NOT_STR.format("int")),
    (["get"], {"get": "\ue000"},
     "argument 'prepared': 'dict' object cannot be converted to 'PreparedMapping'"),
]


@pytest.mark.parametrize("name", BATCHES)
@pytest.mark.parametrize("texts,prepared,message", TEXTS_ERRORS)
def test_texts_and_prepared_errors(name, texts, prepared, message):
    with pytest.raises(TypeError) as error:
        getattr(_accel, name)(texts, prepared)
    assert type(error.value) is TypeError
    assert str(error.value) == message


def test_str_subclass_is_refused_as_texts():
    class Text(str):
        pass

    with pytest.raises(TypeError, match="^argument 'texts': "):
        _accel.pretokenize_batch(Text("get"), M)


def failing_sequence(error):
    class Failing:
        def __len__(self):
            return 1

        def __getitem__(self, index):
            raise error

    return Failing()


class TypeErrorSubclass(TypeError):
    pass


def test_iteration_errors_follow_the_prefix_rule():
    cause = KeyError("why")
    error = TypeError("boom")
    error.__cause__ = cause
    with pytest.raises(TypeError) as raised:
        _accel.pretokenize_batch(failing_sequence(error), M)
    assert str(raised.value) == "argument 'texts': boom"
    assert raised.value.__cause__ is cause

    for unchanged in [ValueError("boom"), TypeErrorSubclass("boom"), MemoryError("boom")]:
        with pytest.raises(type(unchanged)) as raised:
            _accel.reverse_pua_batch(failing_sequence(unchanged), M)
        assert type(raised.value) is type(unchanged)
        assert str(raised.value) == "boom"


def test_lone_surrogate_item_is_not_prefixed():
    with pytest.raises(UnicodeEncodeError):
        _accel.pretokenize_batch(["get", "\ud800"], M)


def test_false_length_is_only_a_reservation_hint():
    class Lying:
        def __len__(self):
            return sys.maxsize

        def __iter__(self):
            return iter(["get"])

        def __getitem__(self, index):
            raise AssertionError("items are read by iteration")

    assert _accel.pretokenize_batch(Lying(), M) == ["\ue000"]


def test_threads_sharing_one_mapping_agree_with_serial():
    texts = random_texts(400, seed=11)
    expected = [_accel.pretokenize_to_string(text, RICH) for text in texts]
    reversed_expected = [_accel.reverse_pua_substitute(text, RICH) for text in expected]
    results = {}

    def work(index):
        if index % 2:
            results[index] = _accel.pretokenize_batch(texts, RICH)
        else:
            results[index] = _accel.reverse_pua_batch(expected, RICH)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for index, result in results.items():
        assert result == (expected if index % 2 else reversed_expected)


POOL_SCRIPT = textwrap.dedent(
    """
    import json, sys
    from sorn_tokenizer import _accel
    words = {"get": "\\ue000", "Value": "\\ue001", "init": "\\U000f0000"}
    m = _accel.PreparedMapping(words, {c: w for w, c in words.items()})
    print(json.dumps(_accel.pretokenize_batch([], m)))
    texts = json.loads(sys.stdin.read())
    out = _accel.pretokenize_batch(texts, m)
    back = _accel.reverse_pua_batch(out, m)
    print(json.dumps([out == [_accel.pretokenize_to_string(t, m) for t in texts],
                      back == [_accel.reverse_pua_substitute(t, m) for t in out]]))
    """
)


@pytest.mark.parametrize("threads", ["1", "2", "3", "8"])
def test_pool_sizes_keep_input_order(threads):
    environment = dict(os.environ, SORN_NUM_THREADS=threads)
    result = subprocess.run(
        [sys.executable, "-c", POOL_SCRIPT],
        input=json.dumps(random_texts(3000, seed=int(threads))),
        capture_output=True,
        text=True,
        env=environment,
        timeout=120,
    )
    assert result.returncode == 0, result.stderr
    first, checks = result.stdout.splitlines()
    assert json.loads(first) == []
    assert json.loads(checks) == [True, True]


FORK_SCRIPT = textwrap.dedent(
    """
    import os
    from sorn_tokenizer import _accel
    m = _accel.PreparedMapping({"get": "\\ue000"}, {"\\ue000": "get"})
    texts = ["getValue x"] * 2000
    expected = _accel.pretokenize_batch(texts, m)
    pid = os.fork()
    if pid == 0:
        ok = _accel.pretokenize_batch(texts, m) == expected
        os._exit(0 if ok else 1)
    _, status = os.waitpid(pid, 0)
    print(os.waitstatus_to_exitcode(status))
    """
)


def test_batch_in_forked_child_after_parent_used_the_pool():
    result = subprocess.run(
        [sys.executable, "-c", FORK_SCRIPT], capture_output=True, text=True, timeout=120
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "0"

import gzip
import os
import pathlib
import random

import pytest

from counting_fixtures import write_shard, write_shard_bytes
from sorn_tokenizer import _accel

count_frequencies = _accel.count_frequencies
MAX_COUNT = 2**64 - 1
JSON_ERROR = "shard JSON parse error: "
LISTED_ERRORS = {
    "unexpected end of file",
    "invalid gzip header",
    "gzip header field too long",
    "corrupt gzip stream does not have a matching checksum",
    "corrupt deflate stream",
    "stream did not contain valid UTF-8",
}


def open_descriptors():
    return len(os.listdir("/proc/self/fd"))


def raised_os_error(paths, boost_weight=1.0, max_token_len=64):
    with pytest.raises(OSError) as raised:
        count_frequencies(paths, boost_weight, max_token_len)
    error = raised.value
    assert type(error) is OSError
    assert len(error.args) == 1 and error.errno is None
    return error.args[0]


@pytest.mark.parametrize(
    "shards, boost_weight, expected",
    [
        ([], 0.4, {}),
        ([["fooBar"], ["fooBar"]], 0.4, {"fooBar": 2, "foo": 1, "Bar": 1}),
        ([["foo fooBar"]], 0.5, {"foo": 2, "fooBar": 1, "Bar": 1}),
        ([["foo fooBar"]], 0, {"foo": 1, "fooBar": 1}),
        ([["foo fooBar"]], -2.5, {"foo": 1, "fooBar": 1}),
        ([["fooBar fooBar"]], 1e300, {"fooBar": 2, "foo": MAX_COUNT, "Bar": MAX_COUNT}),
        ([["fooBar foo foo"]], 1e300, {"fooBar": 1, "foo": 1, "Bar": MAX_COUNT}),
        ([["a b", "b c"], ["c"]], 0.5, {"a": 1, "b": 2, "c": 2}),
        # Counts on both sides of the small ints that one result shares.
        ([["a " * 1023 + "b " * 1024 + "c " * 1025 + "d"], ["d"]], 0.5,
         {"a": 1023, "b": 1024, "c": 1025, "d": 2}),
    ],
)
def test_merges_shards_and_folds_credit_once(tmp_path, shards, boost_weight, expected):
    paths = [
        write_shard(tmp_path / f"s{i}.gz", [{"text": text} for text in texts])
        for i, texts in enumerate(shards)
    ]
    result = count_frequencies(paths, boost_weight, 64)
    assert result == expected
    assert all(type(value) is int for value in result.values())


def test_same_path_twice_counts_twice(tmp_path):
    path = write_shard(tmp_path / "s.gz", [{"text": "a b"}])
    assert count_frequencies([path, path], 1.0, 64) == {"a": 2, "b": 2}


def test_accepts_sequences_of_str_and_path_likes(tmp_path):
    first = write_shard(tmp_path / "a.gz", [{"text": "a"}])
    second = write_shard(tmp_path / "b.gz", [{"text": "b"}])

    class PathLike:
        def __fspath__(self):
            return second

    class Name(str):
        pass

    for paths in ((first, second), [pathlib.Path(first), PathLike()], [Name(first), second]):
        assert count_frequencies(paths, 1.0, 64) == {"a": 1, "b": 1}
    assert count_frequencies(b"", 1.0, 64) == {}


class BytesPath:
    def __fspath__(self):
        return b"/tmp/x.gz"


class FailingPath:
    def __fspath__(self):
        raise ValueError("no path here")


@pytest.mark.parametrize(
    "paths, error, message",
    [
        ("a.gz", TypeError, None),
        ({"a.gz"}, TypeError, "argument 'shard_paths': 'set' object cannot be converted to 'Sequence'"),
        ({"a.gz": 1}, TypeError,
         "argument 'shard_paths': 'dict' object cannot be converted to 'Sequence'"),
        ((p for p in ["a.gz"]), TypeError,
         "argument 'shard_paths': 'generator' object cannot be converted to 'Sequence'"),
        (None, TypeError,
         "argument 'shard_paths': 'NoneType' object cannot be converted to 'Sequence'"),
        ([b"a.gz"], TypeError,
         "argument 'shard_paths': 'bytes' object cannot be converted to 'PyString'"),
        ([BytesPath()], TypeError,
         "argument 'shard_paths': 'bytes' object cannot be converted to 'PyString'"),
        ([5], TypeError,
         "argument 'shard_paths': expected str, bytes or os.PathLike object, not int"),
        (b"x", TypeError,
         "argument 'shard_paths': expected str, bytes or os.PathLike object, not int"),
        ([FailingPath()], ValueError, "no path here"),
    ],
)
def test_refuses_bad_path_lists(paths, error, message):
    with pytest.raises(error) as raised:
        count_frequencies(paths, 1.0, 64)
    assert type(raised.value) is error
    if message is None:
        assert str(raised.value).startswith("argument 'shard_paths': ")
    else:
        assert str(raised.value) == message


def test_numbers_are_checked_even_for_an_empty_list():
    with pytest.raises(TypeError, match=r"^argument 'boost_weight': "):
        count_frequencies([], "x", 64)
    with pytest.raises(OverflowError) as raised:
        count_frequencies([], 1.0, -1)
    assert not str(raised.value).startswith("argument")


def test_missing_nul_and_directory_paths(tmp_path):
    good = write_shard(tmp_path / "good.gz", [{"text": "a"}] * 50)
    missing = str(tmp_path / "missing.gz")
    assert raised_os_error([good, missing, good]) == "No such file or directory (os error 2)"
    assert raised_os_error([str(tmp_path)]) == "Is a directory (os error 21)"
    nul_error = raised_os_error([good, "shard\0.gz"])
    assert nul_error == "file name contained an unexpected NUL byte"


@pytest.mark.parametrize(
    "data, message",
    [
        (b"   \n", JSON_ERROR + "EOF while parsing a value at line 1 column 3"),
        (b'{"text": "a b"}}\n', JSON_ERROR + "trailing characters at line 1 column 16"),
        (b'\xef\xbb\xbf{"text": "a"}\n', JSON_ERROR + "expected value at line 1 column 1"),
        (b'{"text": "a"}\n{"text": "b",}\n', JSON_ERROR + "trailing comma at line 1 column 14"),
        (b'{"text": "a"}\n{"title": "\xff"}\n', "stream did not contain valid UTF-8"),
        (b"[" * 1_000_000, JSON_ERROR + "recursion limit exceeded at line 1 column 128"),
    ],
)
def test_line_errors(tmp_path, data, message):
    path = write_shard_bytes(tmp_path / "bad.gz", data)
    assert raised_os_error([path]) == message


def test_line_forms(tmp_path):
    data = (
        b'{"text": "a b"}\r\n\r\n\n{"text": "a", "text": "c"}   \n'
        b'[1,2]\n"text"\n42\nnull\n{}\n{"title": "x"}\n{"text": 42}\n{"text": null}\n'
        b'{"meta": {"text": "x"}}\n{"text": "d\\ne"}\n{"text": "f"}\r'
    )
    path = write_shard_bytes(tmp_path / "s.gz", data)
    assert count_frequencies([path], 1.0, 64) == {"a": 1, "b": 1, "c": 1, "d": 1, "e": 1, "f": 1}


def test_file_level_errors(tmp_path):
    good = gzip.compress(b'{"text": "a"}\n')
    cases = [
        (b"", "unexpected end of file"),
        (b'{"text": "not compressed"}\n', "invalid gzip header"),
        (good[:-3], "unexpected end of file"),
        (good[:-8] + bytes([good[-8] ^ 1]) + good[-7:],
         "corrupt gzip stream does not have a matching checksum"),
        (good[:3] + b"\x40" + good[4:], "invalid gzip header"),
        (b"\x1f\x8b\x08\x08" + bytes(6) + b"n" * 65536 + b"\0", "gzip header field too long"),
        (b"\x1f\x8b\x08\x00" + bytes(6) + b"\x07\x00\x00", "corrupt deflate stream"),
    ]
    for index, (data, message) in enumerate(cases):
        path = tmp_path / f"f{index}.gz"
        path.write_bytes(data)
        assert raised_os_error([str(path)]) == message
    (tmp_path / "two.gz").write_bytes(good + gzip.compress(b'{"text": "b"}\n') + b"junk")
    assert count_frequencies([str(tmp_path / "two.gz")], 1.0, 64) == {"a": 1}
    (tmp_path / "empty.gz").write_bytes(gzip.compress(b""))
    assert count_frequencies([str(tmp_path / "empty.gz")], 1.0, 64) == {}


def test_damaged_shards_give_listed_errors(tmp_path):
    lines = [{"text": f"def fooBar_{i}(x): return x -> y", "id": i} for i in range(30)]
    whole = gzip.compress("".join(f'{{"text": "{d["text"]}"}}\n' for d in lines).encode())
    path = tmp_path / "damaged.gz"
    for size in range(0, len(whole), 3):
        path.write_bytes(whole[:size])
        assert raised_os_error([str(path)]) == "unexpected end of file"
    rng = random.Random(11)
    for _ in range(200):
        damaged = bytearray(whole)
        damaged[rng.randrange(len(damaged))] ^= 1 << rng.randrange(8)
        path.write_bytes(bytes(damaged))
        try:
            count_frequencies([str(path)], 1.0, 64)
        except OSError as error:
            text = error.args[0]
            assert text in LISTED_ERRORS or text.startswith(JSON_ERROR), text


def test_one_of_two_failures_is_raised_and_nothing_leaks(tmp_path):
    good = write_shard(tmp_path / "good.gz", [{"text": "a b c"}] * 200)
    not_gzip = tmp_path / "plain.gz"
    not_gzip.write_bytes(b"plain text\n")
    missing = str(tmp_path / "missing.gz")
    paths = [good] * 40
    paths[7], paths[31] = str(not_gzip), missing
    before = open_descriptors()
    for _ in range(10):
        assert raised_os_error(paths) in {"invalid gzip header", "No such file or directory (os error 2)"}
    assert open_descriptors() == before

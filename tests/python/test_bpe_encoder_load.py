"""BPEEncoder: construction from the model files, load errors as OSError, vocab_size, the class."""

import pathlib
import subprocess
import sys
import threading
import weakref

import pytest

from sorn_tokenizer import _accel
from sorn_tokenizer._accel import BPEEncoder

MODELS = pathlib.Path(__file__).resolve().parent.parent / "data" / "models"
EMPTY_MAPPING = '{"word_to_codepoint":{}}'
EMPTY_TOKENIZER = '{"added_tokens":[],"model":{"type":"BPE","vocab":{},"merges":[]}}'


class Text(str):
    pass


def write(tmp_path, name, content):
    path = tmp_path / name
    path.write_bytes(content.encode() if isinstance(content, str) else content)
    return str(path)


def load_error(tmp_path, tokenizer, mapping):
    with pytest.raises(OSError) as info:
        BPEEncoder(write(tmp_path, "t.json", tokenizer), write(tmp_path, "m.json", mapping))
    assert info.type is OSError
    assert len(info.value.args) == 1
    assert info.value.errno is None
    return info.value.args[0]


@pytest.mark.parametrize(
    "model,vocab_size", [("gpt2", 50257), ("gpt2-pua", 50517), ("cl100k", 100277), ("o200k", 200019)]
)
def test_vocab_size_of_bundled_models(model, vocab_size):
    encoder = BPEEncoder(str(MODELS / model / "tokenizer.json"), str(MODELS / model / "sorn_mapping.json"))
    assert encoder.vocab_size() == vocab_size
    assert type(encoder.vocab_size()) is int


@pytest.mark.parametrize(
    "tokenizer,vocab_size",
    [
        (EMPTY_TOKENIZER, 1),
        ('{"added_tokens":[],"model":{"type":"BPE","vocab":{"a":5},"merges":[]}}', 6),
        ('{"added_tokens":[{"id":10,"content":"x"}],"model":{"type":"BPE","vocab":{"a":5},"merges":[]}}', 11),
        ('[[[4294967294,"x"]],["BPE",{},[]]]', None),
    ],
)
def test_vocab_size(tmp_path, tokenizer, vocab_size):
    if vocab_size is None:  # a huge id for a single token is refused, not allocated
        assert "needs an id table of 4294967295 slots" in load_error(tmp_path, tokenizer, EMPTY_MAPPING)
        return
    encoder = BPEEncoder(write(tmp_path, "t.json", tokenizer), write(tmp_path, "m.json", EMPTY_MAPPING))
    assert encoder.vocab_size() == vocab_size


def test_keyword_arguments_and_str_subclasses(tmp_path):
    tokenizer = write(tmp_path, "t.json", EMPTY_TOKENIZER)
    mapping = write(tmp_path, "m.json", EMPTY_MAPPING)
    assert BPEEncoder(sorn_mapping_json=mapping, tokenizer_json=tokenizer).vocab_size() == 1
    assert BPEEncoder(Text(tokenizer), Text(mapping)).vocab_size() == 1


def test_missing_files_and_failure_order(tmp_path):
    good = write(tmp_path, "good.json", EMPTY_TOKENIZER)
    damaged = write(tmp_path, "damaged.json", '{"added_tokens":[')
    mapping = write(tmp_path, "mapping.json", EMPTY_MAPPING)
    missing = str(tmp_path / "missing.json")
    cases = [
        (missing, mapping, "No such file or directory (os error 2)"),
        (missing, missing, "No such file or directory (os error 2)"),
        (good, missing, "No such file or directory (os error 2)"),
        (damaged, missing, "tokenizer.json parse error: EOF while parsing a list at line 1 column 17"),
        (str(tmp_path), mapping, "Is a directory (os error 21)"),
        ("a\0b", mapping, "file name contained an unexpected NUL byte"),
        (good, "a\0b", "file name contained an unexpected NUL byte"),
    ]
    for tokenizer, mapping_path, message in cases:
        with pytest.raises(OSError) as info:
            BPEEncoder(tokenizer, mapping_path)
        assert info.type is OSError
        assert info.value.args == (message,)
        assert info.value.errno is None


def test_relative_paths_use_the_current_directory(tmp_path, monkeypatch):
    write(tmp_path, "t.json", EMPTY_TOKENIZER)
    write(tmp_path, "m.json", EMPTY_MAPPING)
    monkeypatch.chdir(tmp_path)
    assert BPEEncoder("t.json", "m.json").vocab_size() == 1


@pytest.mark.parametrize(
    "tokenizer,mapping,message",
    [
        ("", EMPTY_MAPPING, "tokenizer.json parse error: EOF while parsing a value at line 1 column 0"),
        ("{}", EMPTY_MAPPING, "tokenizer.json parse error: missing field `added_tokens` at line 1 column 2"),
        (
            b"\xef\xbb\xbf" + EMPTY_TOKENIZER.encode(),
            EMPTY_MAPPING,
            "tokenizer.json parse error: expected value at line 1 column 1",
        ),
        (
            '{"added_tokens":[{"id":-1,"content":"x"}]}',
            EMPTY_MAPPING,
            "tokenizer.json parse error: invalid value: integer `-1`, expected u32 at line 1 column 25",
        ),
        (
            '{"added_tokens":[],"model":{"type":"BPE","vocab":{},"merges":["a b"]}}',
            EMPTY_MAPPING,
            'tokenizer.json parse error: invalid type: string "a b", expected a tuple of size 2 '
            "at line 1 column 67",
        ),
        (
            b'{"added_tokens":[{"id":1,"content":"caf\xe9"}]}',
            EMPTY_MAPPING,
            "tokenizer.json parse error: invalid unicode code point at line 1 column 41",
        ),
        (
            '{"added_tokens":[]}\n\n',
            "not read",
            "tokenizer.json parse error: missing field `model` at line 1 column 19",
        ),
        (EMPTY_TOKENIZER, "", "sorn_mapping.json parse: EOF while parsing a value at line 1 column 0"),
        (
            EMPTY_TOKENIZER,
            '{"word_to_codepoint":{},"word_to_codepoint":{}}',
            "sorn_mapping.json parse: duplicate field `word_to_codepoint` at line 1 column 43",
        ),
        (
            EMPTY_TOKENIZER,
            '{"word_to_codepoint":{"a":1.5}}',
            "sorn_mapping.json parse: invalid type: floating point `1.5`, expected u32 at line 1 column 29",
        ),
        (EMPTY_TOKENIZER, '{"word_to_codepoint":{"w\u00e9":55296}}', "invalid codepoint U+D800 for word w\u00e9"),
        (EMPTY_TOKENIZER, '{"word_to_codepoint":{"w":1114112}}', "invalid codepoint U+110000 for word w"),
        (
            '{"added_tokens":[],"model":{"type":"BPE","vocab":{"a":4294967295},"merges":[]}}',
            EMPTY_MAPPING,
            "token id 4294967295 is out of range: ids must be below 4294967295",
        ),
    ],
)
def test_malformed_files(tmp_path, tokenizer, mapping, message):
    assert load_error(tmp_path, tokenizer, mapping) == message


def test_code_point_65_loads(tmp_path):
    encoder = BPEEncoder(
        write(tmp_path, "t.json", EMPTY_TOKENIZER), write(tmp_path, "m.json", '{"word_to_codepoint":{"A":65}}')
    )
    assert encoder.vocab_size() == 1


@pytest.mark.parametrize(
    "args,message",
    [
        (
            (pathlib.Path("t.json"), "m.json"),
            "argument 'tokenizer_json': 'PosixPath' object cannot be converted to 'PyString'",
        ),
        (
            (pathlib.Path("t.json"), None),
            "argument 'tokenizer_json': 'PosixPath' object cannot be converted to 'PyString'",
        ),
        (("t.json", b"m.json"), "argument 'sorn_mapping_json': 'bytes' object cannot be converted to 'PyString'"),
        ((None, "m.json"), "argument 'tokenizer_json': 'NoneType' object cannot be converted to 'PyString'"),
    ],
)
def test_non_str_paths_are_refused_before_reading(tmp_path, monkeypatch, args, message):
    monkeypatch.chdir(tmp_path)  # neither file exists: the conversion fails first
    with pytest.raises(TypeError) as info:
        BPEEncoder(*args)
    assert str(info.value) == message


def test_path_without_utf8_form():
    with pytest.raises(UnicodeEncodeError):
        BPEEncoder("\udc80.json", "m.json")


# Peak memory of a load whose `which` path (0 or 1) is a 100 MB str: read in place, the path
# costs nothing; each copy of it would add 100 MB.
LONG_PATH_SCRIPT = """
import resource, sys
from sorn_tokenizer._accel import BPEEncoder
paths = sys.argv[1:3]
paths[int(sys.argv[3])] = "p" * 100_000_000
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
try:
    BPEEncoder(*paths)
except OSError as error:
    print(error)
print((resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) // 1024)
"""


@pytest.mark.parametrize("which", [0, 1])
def test_long_paths_are_read_in_place(tmp_path, which):
    paths = [write(tmp_path, "t.json", EMPTY_TOKENIZER), write(tmp_path, "m.json", EMPTY_MAPPING)]
    result = subprocess.run(
        [sys.executable, "-c", LONG_PATH_SCRIPT, *paths, str(which)],
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert result.returncode == 0, result.stderr
    error, growth_mb = result.stdout.splitlines()
    assert error == "File name too long (os error 36)"
    assert int(growth_mb) < 50


def test_binding_errors():
    with pytest.raises(TypeError):
        BPEEncoder()
    with pytest.raises(TypeError):
        BPEEncoder("a", "b", "c")
    with pytest.raises(TypeError):
        BPEEncoder("a", tokenizer_json="b")


def test_vocab_size_takes_no_arguments(tmp_path):
    encoder = BPEEncoder(write(tmp_path, "t.json", EMPTY_TOKENIZER), write(tmp_path, "m.json", EMPTY_MAPPING))
    with pytest.raises(TypeError):
        encoder.vocab_size(1)
    with pytest.raises(TypeError):
        BPEEncoder.vocab_size(_accel.PreparedMapping({}, {}))


def test_class_shape(tmp_path):
    assert BPEEncoder.__module__ == "sorn_tokenizer._accel"
    assert BPEEncoder.__name__ == BPEEncoder.__qualname__ == "BPEEncoder"
    assert BPEEncoder.__text_signature__ == "(tokenizer_json, sorn_mapping_json)"
    assert not BPEEncoder.__doc__
    assert BPEEncoder.vocab_size.__text_signature__ == "($self)"
    assert not BPEEncoder.vocab_size.__doc__
    with pytest.raises(TypeError):
        type("Sub", (BPEEncoder,), {})
    encoder = BPEEncoder(write(tmp_path, "t.json", EMPTY_TOKENIZER), write(tmp_path, "m.json", EMPTY_MAPPING))
    assert not hasattr(encoder, "__dict__")
    with pytest.raises(TypeError):
        weakref.ref(encoder)


def test_instances_are_independent_and_shareable(tmp_path):
    tokenizer = str(MODELS / "gpt2" / "tokenizer.json")
    mapping = str(MODELS / "gpt2" / "sorn_mapping.json")
    encoders = [BPEEncoder(tokenizer, mapping) for _ in range(2)]
    results = []
    threads = [threading.Thread(target=lambda e=e: results.append(e.vocab_size())) for e in encoders * 4]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [50257] * 8
    del encoders

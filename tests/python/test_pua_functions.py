"""sorn_split_text, pretokenize_to_string and reverse_pua_substitute."""

import pytest

from sorn_tokenizer import _accel
from sorn_tokenizer._accel import PreparedMapping

WORDS = {"get": "\ue000", "init": "\ue001", "->": "\ue002"}
MAPPING = PreparedMapping(WORDS, {char: word for word, char in WORDS.items()})
SIMPLE = PreparedMapping({"get": "\ue000"}, {"\ue000": "get"})


class Text(str):
    pass


# (text, pretokenize_to_string, sorn_split_text) with MAPPING
SUBSTITUTION_CASES = [
    ("", "", []),
    ("x = getValue(a_b)", "x = \ue000Value(a_b)",
     ["x", " ", "=", " ", "\ue000", "Value", "(", "a", "_", "b", ")"]),
    ("__init__", "__\ue001__", ["_", "_", "\ue001", "_", "_"]),
    ("___", "___", ["___"]),
    ("a->b", "a\ue002b", ["a", "\ue002", "b"]),
    ("GetValue", "GetValue", ["Get", "Value"]),
    ("  \n", "  \n", ["  \n"]),
]


@pytest.mark.parametrize("text,joined,pieces", SUBSTITUTION_CASES)
def test_substitution(text, joined, pieces):
    assert _accel.pretokenize_to_string(text, MAPPING) == joined
    assert _accel.sorn_split_text(text, MAPPING) == pieces
    assert _accel.reverse_pua_substitute(joined, MAPPING) == text


def test_documented_mapping_examples():
    assert _accel.sorn_split_text("getValue", SIMPLE) == ["\ue000", "Value"]
    assert _accel.pretokenize_to_string("getValue", SIMPLE) == "\ue000Value"
    assert _accel.reverse_pua_substitute("\ue000Value", SIMPLE) == "getValue"
    assert _accel.sorn_split_text(text="a b", prepared=SIMPLE) == ["a", " ", "b"]
    assert _accel.pretokenize_to_string(prepared=SIMPLE, text=Text("get")) == "\ue000"


def test_mapping_without_reverse_entries_never_restores():
    one_way = PreparedMapping({"get": "\ue000"}, {})
    assert _accel.pretokenize_to_string("get", one_way) == "\ue000"
    assert _accel.reverse_pua_substitute("\ue000", one_way) == "\ue000"


def test_empty_mapping_still_splits_identifiers():
    empty = PreparedMapping({}, {})
    assert _accel.pretokenize_to_string("getValue", empty) == "getValue"
    assert _accel.sorn_split_text("getValue", empty) == ["get", "Value"]


@pytest.mark.parametrize(
    "text,expected",
    [
        ("", ""),
        ("a\ue000b", "agetb"),
        ("\ue000\U000f0000", "getvalue"),
        ("\ue001", "\ue001"),
        ("x", "x"),
        ("\ue002z", "z"),
    ],
)
def test_reverse(text, expected):
    mapping = PreparedMapping({}, {"\ue000": "get", "\U000f0000": "value", "x": "foo", "\ue002": ""})
    assert _accel.reverse_pua_substitute(text, mapping) == expected


FUNCTIONS = ["sorn_split_text", "pretokenize_to_string", "reverse_pua_substitute"]


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize(
    "args,exception,message",
    [
        ((b"get", SIMPLE), TypeError,
         "argument 'text': 'bytes' object cannot be converted to 'PyString'"),
        ((b"get", {}), TypeError,
         "argument 'text': 'bytes' object cannot be converted to 'PyString'"),
        (("get", {"get": "\ue000"}), TypeError,
         "argument 'prepared': 'dict' object cannot be converted to 'PreparedMapping'"),
        (("get", None), TypeError,
         "argument 'prepared': 'NoneType' object cannot be converted to 'PreparedMapping'"),
        (("\ud800", SIMPLE), UnicodeEncodeError, None),
        (("get",), TypeError, "{}() missing 1 required positional argument: 'prepared'"),
        (("get", SIMPLE, 1), TypeError, "{}() takes 2 positional arguments but 3 were given"),
    ],
)
def test_errors(name, args, exception, message):
    with pytest.raises(exception) as error:
        getattr(_accel, name)(*args)
    assert type(error.value) is exception
    if message is not None:
        assert str(error.value) == message.format(name)


@pytest.mark.parametrize("name", FUNCTIONS)
def test_missing_both_arguments(name):
    with pytest.raises(TypeError) as error:
        getattr(_accel, name)()
    assert str(error.value) == (
        f"{name}() missing 2 required positional arguments: 'text' and 'prepared'"
    )

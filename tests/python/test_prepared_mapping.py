"""PreparedMapping: construction, its errors and their order, len, repr and truth value."""

import pytest

from sorn_tokenizer import _accel
from sorn_tokenizer._accel import PreparedMapping


class Text(str):
    pass


class Dict(dict):
    def items(self):
        raise AssertionError("items() must not be called")

    def __iter__(self):
        raise AssertionError("__iter__ must not be called")


# (word_to_pua, pua_to_word, len, repr)
VALID_CASES = [
    ({}, {}, 0, "<PreparedMapping size=0 pua_chars=0>"),
    ({"get": "\ue000", "set": "\ue001"}, {"\ue000": "get"}, 2, "<PreparedMapping size=2 pua_chars=1>"),
    ({}, {"\ue000": "get"}, 0, "<PreparedMapping size=0 pua_chars=1>"),
    ({"a": "b"}, {}, 1, "<PreparedMapping size=1 pua_chars=0>"),
    ({"": "\ue000"}, {"\ue000": ""}, 1, "<PreparedMapping size=1 pua_chars=1>"),
    ({"a": "\U0001F600"}, {}, 1, "<PreparedMapping size=1 pua_chars=0>"),
    ({"a": "é", "b": "€"}, {"é": "a", "€": "b", "x": ""}, 2, "<PreparedMapping size=2 pua_chars=3>"),
    ({"a": "\ue000", "b": "\ue000"}, {}, 2, "<PreparedMapping size=2 pua_chars=0>"),
    (Dict({Text("a"): Text("\ue000")}), Dict({Text("\ue000"): Text("a")}), 1,
     "<PreparedMapping size=1 pua_chars=1>"),
]


@pytest.mark.parametrize("word_to_pua,pua_to_word,length,text", VALID_CASES)
def test_valid_mappings(word_to_pua, pua_to_word, length, text):
    mapping = PreparedMapping(word_to_pua, pua_to_word)
    assert len(mapping) == length
    assert repr(mapping) == text
    assert bool(mapping) is (length > 0)


def test_keywords_bind_in_any_order():
    mapping = PreparedMapping(pua_to_word={}, word_to_pua={"a": "b"})
    assert repr(mapping) == "<PreparedMapping size=1 pua_chars=0>"


def test_later_changes_to_the_dicts_do_not_reach_the_instance():
    words = {"a": "\ue000"}
    chars = {"\ue000": "a"}
    mapping = PreparedMapping(words, chars)
    words["b"] = "\ue001"
    chars.clear()
    assert repr(mapping) == "<PreparedMapping size=1 pua_chars=1>"


NOT_STR = "'{}' object cannot be converted to 'PyString'"

# (word_to_pua, pua_to_word, exception, message or None for the interpreter's own)
ERROR_CASES = [
    ([], 5, TypeError, "argument 'word_to_pua': 'list' object cannot be converted to 'PyDict'"),
    ({}, None, TypeError, "argument 'pua_to_word': 'NoneType' object cannot be converted to 'PyDict'"),
    ({"a": ""}, None, TypeError,
     "argument 'pua_to_word': 'NoneType' object cannot be converted to 'PyDict'"),
    ({1: "\ue000"}, {}, TypeError, NOT_STR.format("int")),
    ({"a": 1}, {}, TypeError, NOT_STR.format("int")),
    ({1: ""}, {}, TypeError, NOT_STR.format("int")),
    ({b"a": "x"}, {}, TypeError, NOT_STR.format("bytes")),
    ({"a": ""}, {}, ValueError, "word_to_pua value must be a non-empty string"),
    ({"a": "ab"}, {}, ValueError, "word_to_pua value must be a single character"),
    ({"a": "e\u0301"}, {}, ValueError, "word_to_pua value must be a single character"),
    ({}, {"": "a"}, ValueError, "pua_to_word key must be a non-empty string"),
    ({}, {"ab": "a"}, ValueError, "pua_to_word key must be a single character"),
    ({}, {"": 1}, ValueError, "pua_to_word key must be a non-empty string"),
    ({}, {1: "a"}, TypeError, NOT_STR.format("int")),
    ({}, {"\ue000": None}, TypeError, NOT_STR.format("NoneType")),
    ({"a": ""}, {1: "x"}, ValueError, "word_to_pua value must be a non-empty string"),
    ({"a": "\ud800"}, {}, UnicodeEncodeError, None),
    ({"\ud800": "a"}, {}, UnicodeEncodeError, None),
    ({}, {"\ud800": "a"}, UnicodeEncodeError, None),
    ({}, {"\ue000": "\ud800"}, UnicodeEncodeError, None),
]


@pytest.mark.parametrize("word_to_pua,pua_to_word,exception,message", ERROR_CASES)
def test_construction_errors(word_to_pua, pua_to_word, exception, message):
    with pytest.raises(exception) as error:
        PreparedMapping(word_to_pua, pua_to_word)
    assert type(error.value) is exception
    if message is not None:
        assert str(error.value) == message


@pytest.mark.parametrize(
    "args,kwargs,message",
    [
        ((), {}, "PreparedMapping.__new__() missing 2 required positional arguments: "
                 "'word_to_pua' and 'pua_to_word'"),
        (({},), {}, "PreparedMapping.__new__() missing 1 required positional argument: "
                    "'pua_to_word'"),
        (({}, {}, {}), {}, "PreparedMapping.__new__() takes 2 positional arguments but 3 were given"),
        (({}, {}), {"extra": 1}, "PreparedMapping.__new__() got an unexpected keyword argument 'extra'"),
        (({},), {"word_to_pua": {}}, "PreparedMapping.__new__() got multiple values for argument "
                                      "'word_to_pua'"),
        (({}, {}, {}), {"extra": 1},
         "PreparedMapping.__new__() takes 2 positional arguments but 3 were given"),
        (({},), {"x": 1, "word_to_pua": {}},
         "PreparedMapping.__new__() got an unexpected keyword argument 'x'"),
        (({},), {"word_to_pua": {}, "x": 1},
         "PreparedMapping.__new__() got multiple values for argument 'word_to_pua'"),
        ((), {"x": 1}, "PreparedMapping.__new__() got an unexpected keyword argument 'x'"),
    ],
)
def test_constructor_binding_errors(args, kwargs, message):
    with pytest.raises(TypeError) as error:
        PreparedMapping(*args, **kwargs)
    assert str(error.value) == message


def test_class_docstring_and_signature():
    assert PreparedMapping.__text_signature__ == "(word_to_pua, pua_to_word)"
    assert "PUAMapping" in PreparedMapping.__doc__
    assert not PreparedMapping.__doc__.startswith("PreparedMapping(")


def test_class_has_no_methods_or_item_access():
    mapping = PreparedMapping({"a": "\ue000"}, {})
    with pytest.raises(TypeError):
        mapping["a"]
    with pytest.raises(TypeError):
        iter(mapping)
    assert mapping == mapping
    assert mapping != PreparedMapping({"a": "\ue000"}, {})
    assert hash(mapping) == hash(mapping)
    assert _accel.PreparedMapping is PreparedMapping

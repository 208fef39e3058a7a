"""is_identifier, split_identifier and is_pua_char."""

import pytest

from sorn_tokenizer import _accel

# (text, split_identifier(text), is_identifier(text))
IDENTIFIER_CASES = [
    ("fooBar", ["foo", "Bar"], True),
    ("XMLParser", ["XML", "Parser"], True),
    ("getJSONValue", ["get", "JSON", "Value"], True),
    ("XMLDomNode", ["XML", "Dom", "Node"], True),
    ("ABCdef", ["AB", "Cdef"], True),
    ("ABc", ["A", "Bc"], True),
    ("URLs", ["UR", "Ls"], True),
    ("IDs", ["I", "Ds"], True),
    ("aBCd", ["a", "B", "Cd"], True),
    ("ABC", ["ABC"], True),
    ("MyXML", ["My", "XML"], True),
    ("AbC", ["Ab", "C"], True),
    ("aB", ["a", "B"], True),
    ("IPv6", ["I", "Pv", "6"], True),
    ("SQLite3DB", ["SQ", "Lite", "3", "DB"], True),
    ("HTML5Parser", ["HTML", "5", "Parser"], True),
    ("AB1", ["AB", "1"], True),
    ("A1", ["A", "1"], True),
    ("x86_64", ["x", "86", "64"], True),
    ("Foo123Bar", ["Foo", "123", "Bar"], True),
    ("2D", ["2", "D"], False),
    ("__init__", ["init"], True),
    ("_private", ["private"], True),
    ("a__b", ["a", "b"], True),
    ("___", [], True),
    ("", [], False),
    ("café", ["caf"], False),
    ("fooébar", ["foo", "bar"], False),
    ("ÉcoleNormale", ["cole", "Normale"], False),
    ("é", ["é"], False),
    ("日本語", ["日本語"], False),
    ("foo_é", ["foo", "é"], False),
    ("foo-bar", ["foo", "bar"], False),
    ("a b", ["a", "b"], False),
    ("$x", ["x"], False),
    ("-", ["-"], False),
    ("   ", ["   "], False),
    ("_ _", [" "], False),
    ("a-b", ["a", "b"], False),
    ("x", ["x"], True),
    ("X", ["X"], True),
    ("_", [], True),
    ("9", ["9"], False),
    ("a.b", ["a", "b"], False),
    ("naïve", ["na", "ve"], False),
    ("a\x00b", ["a", "b"], False),
    ("😀x", ["x"], False),
]


@pytest.mark.parametrize("text,parts,identifier", IDENTIFIER_CASES)
def test_split_and_test(text, parts, identifier):
    assert _accel.split_identifier(text) == parts
    assert _accel.is_identifier(text) is identifier


def test_identifier_parts_join_to_text_without_underscores():
    for text, parts, identifier in IDENTIFIER_CASES:
        if identifier:
            assert "".join(parts) == text.replace("_", "")


def test_keywords_and_str_subclasses():
    class Text(str):
        pass

    assert _accel.split_identifier(ident="fooBar") == ["foo", "Bar"]
    assert _accel.is_identifier(s="fooBar") is True
    assert _accel.is_pua_char(s="\ue000") is True
    assert _accel.split_identifier(Text("getJSONValue")) == ["get", "JSON", "Value"]
    assert _accel.is_identifier(Text("x1")) is True
    assert _accel.is_pua_char(Text("\ue000")) is True


@pytest.mark.parametrize(
    "text,expected",
    [
        ("\ue000", True),
        ("\uf8ff", True),
        ("\U000f0000", True),
        ("\U000ffffd", True),
        ("\U00100000", True),
        ("\U0010fffd", True),
        ("\udfff", None),
        ("", False),
        ("\ue000\ue000", False),
        ("\ue000a", False),
        ("\udfffa", None),
        ("\uf900", False),
        ("\U000effff", False),
        ("\U000ffffe", False),
        ("\U0010fffe", False),
        ("\U0010ffff", False),
        ("a", False),
        ("é", False),
    ],
)
def test_is_pua_char(text, expected):
    if expected is None:
        with pytest.raises(UnicodeEncodeError):
            _accel.is_pua_char(text)
    else:
        assert _accel.is_pua_char(text) is expected


@pytest.mark.parametrize("function", ["is_identifier", "split_identifier", "is_pua_char"])
@pytest.mark.parametrize(
    "argument,type_name", [(b"abc", "bytes"), (None, "NoneType"), (1, "int"), (["a"], "list")]
)
def test_non_str_argument_is_refused(function, argument, type_name):
    param = "ident" if function == "split_identifier" else "s"
    with pytest.raises(TypeError) as error:
        getattr(_accel, function)(argument)
    assert str(error.value) == (
        f"argument '{param}': '{type_name}' object cannot be converted to 'PyString'"
    )


@pytest.mark.parametrize("function", ["is_identifier", "split_identifier", "is_pua_char"])
def test_lone_surrogate_raises_unicode_encode_error(function):
    with pytest.raises(UnicodeEncodeError):
        getattr(_accel, function)("ab\ud800")

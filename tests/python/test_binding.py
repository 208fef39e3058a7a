"""Binding conventions shared by every entry: argument binding, its messages and precedence,
text signatures, and conversion errors."""

import pytest

from sorn_tokenizer import _accel

# Every module function and its parameters, in registration order.
SIGNATURES = {
    "iter_token_strings": "(text)",
    "is_identifier": "(s)",
    "split_identifier": "(ident)",
    "is_pua_char": "(s)",
    "sorn_split_text": "(text, prepared)",
    "pretokenize_to_string": "(text, prepared)",
    "pretokenize_batch": "(texts, prepared)",
    "reverse_pua_substitute": "(text, prepared)",
    "reverse_pua_batch": "(texts, prepared)",
    "count_in_text": "(text, boost_weight, max_token_len)",
    "count_frequencies": "(shard_paths, boost_weight, max_token_len)",
    "has_secret": "(text)",
}
WITH_TEXT = {"pretokenize_batch", "reverse_pua_batch", "count_in_text", "count_frequencies"}
REGISTERED = [name for name in SIGNATURES if hasattr(_accel, name)]


@pytest.mark.parametrize("name", REGISTERED)
def test_text_signature(name):
    function = getattr(_accel, name)
    assert function.__text_signature__ == SIGNATURES[name]
    if name in WITH_TEXT:
        assert function.__doc__.strip()
    else:
        assert function.__doc__ is None


# (call, message) for one-parameter entries; each call fails in binding.
BINDING_CASES = [
    (lambda: _accel.is_identifier(), "is_identifier() missing 1 required positional argument: 's'"),
    (lambda: _accel.is_identifier("a", "b"),
     "is_identifier() takes 1 positional arguments but 2 were given"),
    (lambda: _accel.split_identifier("a", "b", "c"),
     "split_identifier() takes 1 positional arguments but 3 were given"),
    (lambda: _accel.is_pua_char(t="x"), "is_pua_char() got an unexpected keyword argument 't'"),
    (lambda: _accel.is_identifier("a", s="b"),
     "is_identifier() got multiple values for argument 's'"),
    # Too many positional arguments come before a keyword that names no parameter.
    (lambda: _accel.is_identifier("a", "b", t=1),
     "is_identifier() takes 1 positional arguments but 2 were given"),
    # A keyword that names no parameter comes before a missing parameter.
    (lambda: _accel.split_identifier(x=1), "split_identifier() got an unexpected keyword argument 'x'"),
    # Keywords are checked in the order they were given.
    (lambda: _accel.is_identifier("a", t=1, s="b"),
     "is_identifier() got an unexpected keyword argument 't'"),
    (lambda: _accel.is_identifier("a", s="b", t=1),
     "is_identifier() got multiple values for argument 's'"),
    # Binding errors come before conversion errors.
    (lambda: _accel.is_identifier(1, 2), "is_identifier() takes 1 positional arguments but 2 were given"),
]


@pytest.mark.parametrize("call,message", BINDING_CASES)
def test_binding_errors(call, message):
    with pytest.raises(TypeError) as error:
        call()
    assert type(error.value) is TypeError
    assert error.value.args == (message,)


def test_keyword_without_utf8_form_is_unexpected():
    with pytest.raises(TypeError) as error:
        _accel.is_identifier("a", **{"\ud800": 1})
    assert error.value.args == ("is_identifier() got an unexpected keyword argument '\ud800'",)


def test_three_parameter_missing_message():
    with pytest.raises(TypeError) as error:
        _accel.count_in_text()
    assert str(error.value) == (
        "count_in_text() missing 3 required positional arguments: "
        "'text', 'boost_weight', and 'max_token_len'"
    )


@pytest.mark.parametrize(
    "argument,type_name", [(1, "int"), (None, "NoneType"), (b"x", "bytes"), (1.5, "float")]
)
def test_non_str_gets_the_argument_prefix(argument, type_name):
    with pytest.raises(TypeError) as error:
        _accel.is_identifier(argument)
    assert str(error.value) == (
        f"argument 's': '{type_name}' object cannot be converted to 'PyString'"
    )


def test_type_without_readable_qualname():
    class Meta(type):
        def __getattribute__(cls, name):
            if name == "__qualname__":
                raise RuntimeError("no name")
            return super().__getattribute__(name)

    odd = Meta("Odd", (), {})()
    with pytest.raises(TypeError) as error:
        _accel.is_identifier(odd)
    assert str(error.value) == (
        "argument 's': '<failed to extract type name>' object cannot be converted to 'PyString'"
    )


def test_nested_class_uses_qualname():
    class Outer:
        class Inner:
            pass

    with pytest.raises(TypeError) as error:
        _accel.split_identifier(Outer.Inner())
    assert "'test_nested_class_uses_qualname.<locals>.Outer.Inner' object" in str(error.value)


def test_lone_surrogate_is_not_prefixed():
    with pytest.raises(UnicodeEncodeError) as error:
        _accel.split_identifier("x\ud800")
    assert not str(error.value).startswith("argument")

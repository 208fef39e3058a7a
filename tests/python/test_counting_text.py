import math

import pytest

from sorn_tokenizer import _accel

count_in_text = _accel.count_in_text
MAX_COUNT = 2**64 - 1


@pytest.mark.parametrize(
    "text, boost_weight, max_token_len, counts, credits",
    [
        ("", 0.3, 64, {}, {}),
        (" \t\n  ", 0.3, 64, {}, {}),
        ("fooBar x", 0.3, 0, {}, {}),
        ("fooBar fooBar", 0.3, 64, {"fooBar": 2}, {"foo": 0.6, "Bar": 0.6}),
        (
            "fooBar = foo_bar2",
            0.5,
            64,
            {"fooBar": 1, "=": 1, "foo_bar2": 1},
            {"foo": 1.0, "Bar": 0.5, "bar": 0.5, "2": 0.5},
        ),
        ("fooBar = foo_bar2", 0.5, 6, {"fooBar": 1, "=": 1}, {"foo": 0.5, "Bar": 0.5}),
        ("ééé", 1.0, 3, {"ééé": 1}, {}),
        ("ééé", 1.0, 2, {}, {}),
        ("\U0001F468\u200d\U0001F469\u200d\U0001F467", 1.0, 4, {}, {}),
        ("foo-bar 9lives -> (", 1.0, 64, {"foo-bar": 1, "9lives": 1, "->": 1, "(": 1}, {}),
        ("XMLParser foo_foo", 1.0, MAX_COUNT, {"XMLParser": 1, "foo_foo": 1},
         {"XML": 1.0, "Parser": 1.0, "foo": 2.0}),
        ("fooBar", 2, 64, {"fooBar": 1}, {"foo": 2.0, "Bar": 2.0}),
        ("fooBar", True, 64, {"fooBar": 1}, {"foo": 1.0, "Bar": 1.0}),
        ("fooBar", -1.0, 64, {"fooBar": 1}, {}),
        ("fooBar", 0, 64, {"fooBar": 1}, {}),
        ("fooBar", math.nan, 64, {"fooBar": 1}, {}),
        ("fooBar", math.inf, 64, {"fooBar": 1}, {"foo": math.inf, "Bar": math.inf}),
        ("fooBar", 0.3, True, {}, {}),
    ],
)
def test_counts_and_unrounded_credits(text, boost_weight, max_token_len, counts, credits):
    result = count_in_text(text, boost_weight, max_token_len)
    assert type(result) is tuple and len(result) == 2
    assert result == (counts, credits)
    assert all(type(v) is int for v in result[0].values())
    assert all(type(v) is float for v in result[1].values())


def test_accepts_keywords_and_number_like_objects():
    class Weight:
        def __float__(self):
            return 0.5

    class Limit:
        def __index__(self):
            return 6

    class Text(str):
        pass

    result = count_in_text(max_token_len=Limit(), boost_weight=Weight(), text=Text("fooBar ab"))
    assert result == ({"fooBar": 1, "ab": 1}, {"foo": 0.5, "Bar": 0.5})


class NoFloat:
    pass


@pytest.mark.parametrize(
    "args, error, message",
    [
        (("x", "x", 64), TypeError, "argument 'boost_weight': must be real number, not str"),
        (("x", NoFloat(), 64), TypeError, "argument 'boost_weight': must be real number, not NoFloat"),
        (("x", 10**400, 64), OverflowError, "int too large to convert to float"),
        (("x", 1.0, -1), OverflowError, "can't convert negative int to unsigned"),
        (("x", 1.0, 2**64), OverflowError, "int too big to convert"),
        (("x", 1.0, 3.0), TypeError,
         "argument 'max_token_len': 'float' object cannot be interpreted as an integer"),
        (("x", 1.0, "5"), TypeError,
         "argument 'max_token_len': 'str' object cannot be interpreted as an integer"),
        (("x", 1.0, None), TypeError,
         "argument 'max_token_len': 'NoneType' object cannot be interpreted as an integer"),
        ((5, 1.0, 64), TypeError, "argument 'text': 'int' object cannot be converted to 'PyString'"),
        ((None, 1.0, 64), TypeError,
         "argument 'text': 'NoneType' object cannot be converted to 'PyString'"),
        ((b"x", 1.0, 64), TypeError,
         "argument 'text': 'bytes' object cannot be converted to 'PyString'"),
        ((), TypeError, "count_in_text() missing 3 required positional arguments: "
                        "'text', 'boost_weight', and 'max_token_len'"),
    ],
)
def test_refuses_bad_arguments(args, error, message):
    with pytest.raises(error) as raised:
        count_in_text(*args)
    assert type(raised.value) is error
    assert str(raised.value) == message


def test_lone_surrogate_raises_the_interpreters_encode_error():
    with pytest.raises(UnicodeEncodeError):
        count_in_text("a\ud800b", 1.0, 64)


def test_docstring_and_signature():
    assert count_in_text.__text_signature__ == "(text, boost_weight, max_token_len)"
    assert count_in_text.__doc__ == (
        "Single-text counter \u2014 returns `(counter_delta, boost_delta)` as Python\n"
        "dicts. Caller (Python `count_in_text` wrapper) merges into Counter /\n"
        "defaultdict."
    )
    assert _accel.count_frequencies.__text_signature__ == (
        "(shard_paths, boost_weight, max_token_len)"
    )
    assert "ProcessPoolExecutor" in _accel.count_frequencies.__doc__


def test_registered_between_reverse_pua_batch_and_has_secret():
    names = list(_accel.__all__)
    start = names.index("reverse_pua_batch")
    assert names[start:start + 4] == [
        "reverse_pua_batch", "count_in_text", "count_frequencies", "has_secret"]

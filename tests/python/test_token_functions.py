"""iter_token_strings and has_secret."""

import pytest

from sorn_tokenizer import _accel

SECRET_KIND_NAMES = {
    "aws_access_key",
    "openai_api_key",
    "anthropic_api_key",
    "github_pat",
    "github_oauth",
    "github_app",
    "google_api",
    "slack_token",
    "private_key_pem",
    "jwt",
}


@pytest.mark.parametrize(
    "text,tokens",
    [
        ("", []),
        ("   \n\t", []),
        ("foo_bar-baz == 3.14", ["foo_bar-baz", "==", "3", ".", "14"]),
        ("x-=1", ["x", "-=", "1"]),
        ("a->b", ["a", "->", "b"]),
        ("f(x, y)", ["f", "(", "x", ",", "y", ")"]),
        ("\ue000\ue001", ["\ue000", "\ue001"]),
    ],
)
def test_iter_token_strings(text, tokens):
    assert _accel.iter_token_strings(text) == tokens
    assert _accel.iter_token_strings(text=text) == tokens


def test_iter_token_strings_tokens_are_substrings_in_order():
    text = "def f(x):\n    return x ** 2 # ünïcödé 日本語 😀😀\n"
    position = 0
    for token in _accel.iter_token_strings(text):
        found = text.index(token, position)
        assert text[position:found].strip() == ""
        position = found + len(token)


@pytest.mark.parametrize(
    "text", ["", "nothing to see here", "password = hunter2", "AKIA" + "x" * 3]
)
def test_has_secret_none(text):
    assert _accel.has_secret(text) is None


@pytest.mark.parametrize(
    "text,kind",
    [
        ("key = AKIAIOSFODNN7EXAMPLE", "aws_access_key"),
        ("-----BEGIN RSA PRIVATE KEY-----\nMIIE\n-----END RSA PRIVATE KEY-----", "private_key_pem"),
        ("token ghp_" + "a1B2c3D4e5" * 4, "github_pat"),
    ],
)
def test_has_secret_names_a_kind(text, kind):
    found = _accel.has_secret(text=text)
    assert found in SECRET_KIND_NAMES
    assert found == kind


@pytest.mark.parametrize("function", ["iter_token_strings", "has_secret"])
@pytest.mark.parametrize("argument,type_name", [(None, "NoneType"), (b"x", "bytes"), (3, "int")])
def test_non_str_is_refused(function, argument, type_name):
    with pytest.raises(TypeError) as error:
        getattr(_accel, function)(argument)
    assert str(error.value) == (
        f"argument 'text': '{type_name}' object cannot be converted to 'PyString'"
    )


@pytest.mark.parametrize("function", ["iter_token_strings", "has_secret"])
def test_lone_surrogate_raises_unicode_encode_error(function):
    with pytest.raises(UnicodeEncodeError):
        getattr(_accel, function)("\ud800")


def test_str_subclass_is_accepted():
    class Text(str):
        pass

    assert _accel.iter_token_strings(Text("a b")) == ["a", "b"]
    assert _accel.has_secret(Text("plain")) is None

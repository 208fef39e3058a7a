"""has_secret against a direct Python implementation of the ten credential forms."""

import random
import re

import pytest

from sorn_tokenizer import _accel

KEY = "[A-Za-z0-9_-]"
KEY_RUN = re.compile(KEY + "*")

# Kind name and form, in kind order, for every kind but the OpenAI and Anthropic keys.
OTHER_FORMS = [
    ("aws_access_key", "AKIA[0-9A-Z]{16}"),
    ("github_pat", "ghp_[A-Za-z0-9]{36}"),
    ("github_oauth", "gho_[A-Za-z0-9]{36}"),
    ("github_app", "(?:ghu|ghs)_[A-Za-z0-9]{36}"),
    ("google_api", f"AIza{KEY}{{35}}"),
    ("slack_token", "xox[baprs]-[A-Za-z0-9-]{10,}"),
    ("private_key_pem", "-----BEGIN (?:(?:RSA|EC|DSA|OPENSSH) )?PRIVATE KEY-----"),
    ("jwt", f"eyJ{KEY}{{10,}}\\.eyJ{KEY}{{10,}}\\.{KEY}{{10,}}"),
]
KIND_ORDER = ["aws_access_key", "openai_api_key", "anthropic_api_key", "github_pat",
              "github_oauth", "github_app", "google_api", "slack_token", "private_key_pem", "jwt"]


def key_run(text, start):
    return KEY_RUN.match(text, start).end() - start


def sk_positions(text):
    return [m.start() for m in re.finditer("(?=sk-)", text)]


def anthropic_keys(text):
    """(start, end) of every Anthropic key: "sk-ant-" and all the key characters after it."""
    return [(p, p + 7 + key_run(text, p + 7)) for p in sk_positions(text)
            if text.startswith("sk-ant-", p) and key_run(text, p + 7) >= 50]


def has_openai_key(text):
    # Matches at one "sk-" differ only in their end, so some match there lies outside every
    # Anthropic key exactly when the longest one does.
    keys = anthropic_keys(text)
    for p in sk_positions(text):
        end = p + 3 + key_run(text, p + 3)
        if end - p - 3 >= 20 and not any(start <= p and end <= stop for start, stop in keys):
            return True
    return False


def oracle(text):
    found = {name for name, form in OTHER_FORMS if re.search(form, text)}
    if has_openai_key(text):
        found.add("openai_api_key")
    if anthropic_keys(text):
        found.add("anthropic_api_key")
    return next((name for name in KIND_ORDER if name in found), None)


ANTHROPIC = "sk-ant-api03-" + "Xy_9-" * 18 + "AA"


@pytest.mark.parametrize(
    "text,kind",
    [
        # An "sk-" and 20 key characters inside an Anthropic key's body are part of the key.
        (ANTHROPIC[:40] + "sk-" + "Q" * 30 + ANTHROPIC[40:], "anthropic_api_key"),
        (f"key = '{ANTHROPIC}sk-{'Q' * 25}'", "anthropic_api_key"),
        # A real OpenAI key elsewhere still counts, before or after.
        (f"{ANTHROPIC}sk-{'Q' * 25} and sk-proj-{'o' * 20}", "openai_api_key"),
        (f"sk-{'o' * 20}\n{ANTHROPIC}", "openai_api_key"),
        # An "sk-" just before the Anthropic key starts outside it.
        (f"sk-{ANTHROPIC}", "openai_api_key"),
    ],
)
def test_openai_form_inside_anthropic_key(text, kind):
    assert oracle(text) == kind
    assert _accel.has_secret(text) == kind


FRAGMENTS = ["AKIA", "AIza", "sk-", "sk-ant-", "sk-proj-", "ghp_", "gho_", "ghu_", "ghs_",
             "xoxb-", "xoxc-", "eyJ", ".eyJ", ".", "-----BEGIN ", "EC ", "PRIVATE KEY-----",
             "-----BEGIN EC PRIVATE KEY-----", "-----BEGIN PUBLIC KEY-----",
             "-", "_", " ", "\n", "é", "日本", "😀"]
ALPHABETS = ["ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-", "xyz0-"]


def random_text(rng):
    pieces = []
    for _ in range(rng.randint(1, 6)):
        pieces.append(rng.choice(FRAGMENTS))
        alphabet = rng.choice(ALPHABETS)
        pieces.append("".join(rng.choice(alphabet) for _ in range(rng.randint(0, 60))))
    return "".join(pieces)


def test_agrees_with_oracle_on_random_texts():
    rng = random.Random(1217)
    seen = set()
    for _ in range(3000):
        text = random_text(rng)
        expected = oracle(text)
        assert _accel.has_secret(text) == expected, text
        seen.add(expected)
    assert seen == set(KIND_ORDER) | {None}

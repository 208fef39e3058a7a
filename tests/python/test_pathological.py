"""Hostile inputs for every public function: each call completes or fails cleanly, and memory
stays within generous bounds."""

import gzip
import json

import pytest

from hardening_fixtures import (MIB, load_encoder, model_paths, peak_rss, pua_mapping,
                                write_shard)
from sorn_tokenizer import _accel

SIZE = 1 << 20  # bytes of UTF-8 in each long text


def sized(unit):
    """`unit` repeated to about SIZE bytes of UTF-8."""
    return unit * (SIZE // len(unit.encode("utf-8")))


TEXTS = {
    "no_white_space": sized("getValue_x86-64::parse(a,b)+=c;"),
    "one_letter": sized("a"),
    "one_space": sized(" "),
    "one_hyphen": sized("-"),
    "one_dot": sized("."),
    "digits": sized("7"),
    "combining_marks": sized("\u0301"),
    "mark_after_letter": "e" + sized("\u0301"),
    "joiner_chain": sized("\U0001F468\u200d") + "\U0001F469",
    "joiners_only": sized("\u200d"),
    "skin_tones": sized("\U0001F44D\U0001F3FD"),
    "pua": sized("\ue000\U000f0000\U0010fffd"),
    "identifier": sized("getHTTPResponse"),
    "long_secret_like": "AKIA" + sized("A"),
}

MAPPING = pua_mapping(["get", "Value", "parse", "a", "e", "HTTP", "Response"])


def text_calls():
    """Every text function, as name -> call of one text."""
    return {
        "iter_token_strings": _accel.iter_token_strings,
        "is_identifier": _accel.is_identifier,
        "split_identifier": _accel.split_identifier,
        "is_pua_char": _accel.is_pua_char,
        "has_secret": _accel.has_secret,
        "count_in_text": lambda t: _accel.count_in_text(t, 0.5, 64),
        "count_in_text_unlimited": lambda t: _accel.count_in_text(t, 0.5, 2**64 - 1),
        "sorn_split_text": lambda t: _accel.sorn_split_text(t, MAPPING),
        "pretokenize_to_string": lambda t: _accel.pretokenize_to_string(t, MAPPING),
        "pretokenize_batch": lambda t: _accel.pretokenize_batch([t, t[:1000], ""], MAPPING),
        "reverse_pua_substitute": lambda t: _accel.reverse_pua_substitute(t, MAPPING),
        "reverse_pua_batch": lambda t: _accel.reverse_pua_batch([t, t[:1000], ""], MAPPING),
    }


def within_memory(call, limit):
    """Runs `call`; checks that the process peak grew by less than `limit` bytes."""
    before = peak_rss()
    result = call()
    grown = peak_rss() - before
    assert grown < limit, f"peak resident memory grew by {grown // MIB} MiB"
    return result


@pytest.mark.parametrize("function", list(text_calls()))
@pytest.mark.parametrize("kind", list(TEXTS))
def test_text_functions_on_long_texts(kind, function):
    text = TEXTS[kind]
    result = within_memory(lambda: text_calls()[function](text), 400 * MIB)
    if function == "iter_token_strings":
        assert sum(len(token) for token in result) <= len(text)
    if function == "reverse_pua_substitute" and kind == "no_white_space":
        assert result == text


@pytest.fixture(scope="module")
def gpt2():
    return load_encoder("gpt2")


@pytest.mark.parametrize("kind", list(TEXTS))
def test_encode_round_trips_long_texts(gpt2, kind):
    text = TEXTS[kind]
    ids = within_memory(lambda: gpt2.encode(text), 600 * MIB)
    assert gpt2.decode(ids) == text
    assert gpt2.encode_batch([text[:5000], text]) == [gpt2.encode(text[:5000]), ids]


def test_decode_of_hostile_id_lists(gpt2):
    size = gpt2.vocab_size()
    assert gpt2.decode([size, 2**32 - 1] * 100_000) == ""
    lone_lead = gpt2.encode("\u00e9")[:1] * 100_000  # ids whose bytes never complete a character
    assert set(gpt2.decode(lone_lead)) <= {"\ufffd", "\u00e9"}
    assert gpt2.decode_batch([range(size)] * 2)[0] == gpt2.decode(range(size))


def write_model_with_added_tokens(directory, count):
    tokenizer_path, mapping_path = model_paths("gpt2")
    with open(tokenizer_path, encoding="utf-8") as source:
        model = json.load(source)
    first = len(model["model"]["vocab"]) + len(model["added_tokens"])
    model["added_tokens"] += [{"id": first + i, "content": f"<|t{i}|>", "special": True}
                              for i in range(count)]
    path = directory / "tokenizer.json"
    path.write_text(json.dumps(model), encoding="utf-8")
    return str(path), mapping_path, first


def test_model_with_100000_added_tokens(tmp_path):
    tokenizer_path, mapping_path, first = write_model_with_added_tokens(tmp_path, 100_000)
    encoder = within_memory(lambda: _accel.BPEEncoder(tokenizer_path, mapping_path), 1024 * MIB)
    assert encoder.vocab_size() == first + 100_000
    text = "x<|t99999|>y<|t0|><|t5|" * 2000
    ids = encoder.encode(text)
    assert first + 99_999 in ids and first in ids
    assert encoder.decode(ids) == text


@pytest.mark.parametrize("nesting", ["[" * 1_000_000, '{"a":' * 500_000])
def test_deeply_nested_model_files_fail_or_load_cleanly(tmp_path, nesting):
    tokenizer_path, mapping_path = model_paths("gpt2")
    skipped = tmp_path / "skipped.json"
    skipped.write_text('{"extra": ' + nesting + "}", encoding="utf-8")
    with pytest.raises(OSError, match="^tokenizer.json parse error: .* at line 1 column"):
        _accel.BPEEncoder(str(skipped), mapping_path)
    mapping = tmp_path / "mapping.json"
    mapping.write_text('{"word_to_codepoint": ' + nesting, encoding="utf-8")
    with pytest.raises(OSError, match="^sorn_mapping.json parse: .* at line 1 column"):
        _accel.BPEEncoder(tokenizer_path, str(mapping))


def write_long_line_shard(path, megabytes):
    """A shard with one line whose "text" is about `megabytes` MiB, compressed as it is written."""
    chunk = "fooBar_baz " * (MIB // 11)
    with gzip.open(path, "wt", encoding="utf-8", compresslevel=1) as out:
        out.write('{"text": "')
        for _ in range(megabytes):
            out.write(chunk)
        out.write('"}\n')
    return str(path)


def test_shard_with_one_huge_line(tmp_path):
    megabytes = 100
    path = write_long_line_shard(tmp_path / "long.jsonl.gz", megabytes)
    counts = within_memory(lambda: _accel.count_frequencies([path], 0.5, 64),
                           (4 * megabytes + 256) * MIB)
    assert counts["fooBar_baz"] == megabytes * (MIB // 11)


def test_shard_with_deeply_nested_line(tmp_path):
    path = tmp_path / "nested.jsonl.gz"
    path.write_bytes(gzip.compress(b"[" * 1_000_000 + b"\n"))
    with pytest.raises(OSError, match="recursion limit exceeded at line 1 column 128"):
        _accel.count_frequencies([str(path)], 0.5, 64)


def test_ten_thousand_shard_paths_most_missing(tmp_path):
    real = write_shard(tmp_path / "real.jsonl.gz", ["fooBar"] * 10)
    paths = [str(tmp_path / f"missing-{i}.jsonl.gz") for i in range(10_000)]
    paths[::1000] = [real] * 10
    with pytest.raises(OSError, match=r"\(os error 2\)"):
        within_memory(lambda: _accel.count_frequencies(paths, 0.5, 64), 256 * MIB)
    assert _accel.count_frequencies([real] * 10_000, 0.5, 64)["fooBar"] == 100_000


def test_mapping_of_100000_words_and_a_megabyte_word():
    words = [f"w{i}" for i in range(100_000)] + [TEXTS["identifier"]]
    word_to_pua = {word: chr(0xF0000 + i) for i, word in enumerate(words)}
    mapping = within_memory(
        lambda: _accel.PreparedMapping(word_to_pua, {c: w for w, c in word_to_pua.items()}),
        512 * MIB)
    assert len(mapping) == len(words)
    text = " ".join(words[::997]) + " " + TEXTS["identifier"]
    substituted = _accel.pretokenize_to_string(text, mapping)
    assert substituted == " ".join(word_to_pua[w] for w in words[::997] + [words[-1]])
    assert _accel.reverse_pua_substitute(substituted, mapping) == text

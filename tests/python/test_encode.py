"""BPEEncoder.encode, encode_batch, decode and decode_batch: conversions, errors, batches."""

import array
import os
import random
import subprocess
import sys
import threading

import pytest

from encode_support import byte_to_char, encoder, random_texts, tokenizer_json, write_model

OUT_OF_RANGE = "out of range integral type conversion attempted"


@pytest.fixture(scope="module")
def gpt2():
    return encoder("gpt2")


def test_empty_inputs(gpt2):
    assert gpt2.encode("") == []
    assert gpt2.decode([]) == ""
    assert gpt2.encode_batch([]) == []
    assert gpt2.decode_batch([]) == []


def test_known_ids(gpt2):
    cases = [
        ("Hello world", [15496, 995]),
        ("<|endoftext|>", [50256]),
        ("a<|endoftext|>b", [64, 50256, 65]),
        ("  x", [220, 2124]),
    ]
    for text, ids in cases:
        assert gpt2.encode(text) == ids, text
        assert gpt2.decode(ids) == text, ids


def test_results_share_ints_that_outlive_them(gpt2):
    # Every result is built from int objects shared with the results before it: dropping results
    # must leave the values of the others, and of the results to come, intact.
    kept = gpt2.encode("Hello world")
    for _ in range(1000):
        gpt2.encode("Hello world")
        gpt2.encode_batch(["Hello world", "world"])
    assert kept == gpt2.encode("Hello world") == [15496, 995]


def test_long_results(gpt2):
    text = "Hello world, and again: " * 2000
    ids = gpt2.encode(text)
    assert len(ids) > 10000
    assert ids[:6] == [15496, 995, 11, 290, 757, 25]
    assert ids[6:12] == [18435, 995, 11, 290, 757, 25]
    assert all(type(i) is int for i in ids)
    assert gpt2.encode_batch([text, "Hello"]) == [ids, [15496]]
    assert gpt2.decode(ids) == text


@pytest.mark.parametrize(
    "ids",
    [[65, 66], (65, 66), range(65, 67), b"AB", bytearray(b"AB"), array.array("I", [65, 66])],
    ids=["list", "tuple", "range", "bytes", "bytearray", "array"],
)
def test_decode_accepts_integer_sequences(gpt2, ids):
    assert gpt2.decode(ids) == "bc"  # ids 65 and 66 are the tokens b and c


def test_decode_replaces_ill_formed_utf8_like_python(gpt2):
    # The one-character tokens spell single bytes, so they decode any byte sequence.
    vocab = tokenizer_json("gpt2")["model"]["vocab"]
    id_of_byte = {b: vocab[char] for b, char in byte_to_char().items()}
    rng = random.Random(8)
    alphabet = b"a\x80\x8f\x90\x9f\xa0\xbf\xc0\xc2\xdf\xe0\xe1\xed\xef\xf0\xf4\xf5\xff"
    for _ in range(2000):
        data = bytes(rng.choice(alphabet) for _ in range(rng.randrange(12)))
        assert gpt2.decode([id_of_byte[b] for b in data]) == data.decode("utf-8", "replace")


def test_decode_skips_ids_without_a_token(gpt2):
    assert gpt2.decode([64, 50257, 4294967295, 65]) == "ab"


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda e: e.decode([-1]), OverflowError, OUT_OF_RANGE),
        (lambda e: e.decode([4294967296]), OverflowError, OUT_OF_RANGE),
        (lambda e: e.decode([2**64]), OverflowError, None),
        (lambda e: e.decode([1.5]), TypeError, "argument 'ids': "),
        (lambda e: e.decode(["1"]), TypeError, "argument 'ids': "),
        (lambda e: e.decode("abc"), TypeError, "argument 'ids': "),
        (lambda e: e.decode(None), TypeError,
         "argument 'ids': 'NoneType' object cannot be converted to 'Sequence'"),
        (lambda e: e.decode({1, 2}), TypeError,
         "argument 'ids': 'set' object cannot be converted to 'Sequence'"),
        (lambda e: e.decode_batch([[1, 2], "x"]), TypeError, "argument 'ids_list': "),
        (lambda e: e.decode_batch("x"), TypeError, "argument 'ids_list': "),
        (lambda e: e.decode_batch([[-1]]), OverflowError, OUT_OF_RANGE),
        (lambda e: e.decode_batch([[1], 5]), TypeError,
         "argument 'ids_list': 'int' object cannot be converted to 'Sequence'"),
        (lambda e: e.encode(5), TypeError,
         "argument 'text': 'int' object cannot be converted to 'PyString'"),
        (lambda e: e.encode(None), TypeError,
         "argument 'text': 'NoneType' object cannot be converted to 'PyString'"),
        (lambda e: e.encode("\ud800"), UnicodeEncodeError, None),
        (lambda e: e.encode_batch(["a", None]), TypeError,
         "argument 'texts': 'NoneType' object cannot be converted to 'PyString'"),
        (lambda e: e.encode_batch("abc"), TypeError, "argument 'texts': "),
        (lambda e: e.encode_batch(""), TypeError, "argument 'texts': "),
        (lambda e: e.encode_batch({"a": 1}), TypeError,
         "argument 'texts': 'dict' object cannot be converted to 'Sequence'"),
        (lambda e: e.encode_batch(t for t in ["a"]), TypeError, "argument 'texts': "),
        (lambda e: e.encode_batch(b"ab"), TypeError,
         "argument 'texts': 'int' object cannot be converted to 'PyString'"),
        (lambda e: e.encode(), TypeError,
         "BPEEncoder.encode() missing 1 required positional argument: 'text'"),
        (lambda e: e.encode("a", "b"), TypeError,
         "BPEEncoder.encode() takes 1 positional arguments but 2 were given"),
        (lambda e: e.decode(idz=[1]), TypeError,
         "BPEEncoder.decode() got an unexpected keyword argument 'idz'"),
    ],
)
def test_argument_errors(gpt2, call, error, message):
    with pytest.raises(error) as info:
        call(gpt2)
    if message is not None:
        assert str(info.value).startswith(message)
    if error is OverflowError:
        assert not str(info.value).startswith("argument")


def test_keyword_arguments_and_unusual_sequences(gpt2):
    assert gpt2.encode(text="ab") == gpt2.encode("ab")
    assert gpt2.decode(ids=[64]) == "a"
    assert gpt2.encode_batch(texts=("a", "b")) == [[64], [65]]
    assert gpt2.decode_batch(ids_list=[b"AB", (64,)]) == ["bc", "a"]
    assert gpt2.decode_batch([b"AB"]) == ["bc"]
    assert gpt2.decode([True, False]) == gpt2.decode([1, 0])
    assert gpt2.encode_batch(b"") == []

    class IndexOnly:
        def __getitem__(self, index):
            if index >= 2:
                raise IndexError(index)
            return "ab"[index]

    assert gpt2.encode_batch(IndexOnly()) == [[64], [65]]


def test_method_signatures(gpt2):
    cls = type(gpt2)
    for name, signature in [
        ("encode", "($self, text)"),
        ("encode_batch", "($self, texts)"),
        ("decode", "($self, ids)"),
        ("decode_batch", "($self, ids_list)"),
    ]:
        assert getattr(cls, name).__text_signature__ == signature


def test_missing_byte_raises_value_error(tmp_path):
    # No token for b, nor for the line feed.
    model = write_model(tmp_path, {"a": 0, " ": 1})
    assert model.encode("a a a") == [0, 1, 0, 1, 0]
    cases = [
        ("b", "single byte 0x62 missing from vocab"),
        ("a b", "byte in alphabet"),
        ("\n", "byte in alphabet"),
    ]
    for text, message in cases:
        with pytest.raises(ValueError, match=f"^{message}$"):
            model.encode(text)
        with pytest.raises(ValueError, match=f"^{message}$"):
            model.encode_batch(["a", text, "a"])


@pytest.mark.parametrize("texts, message", [
    (["a"] * 5000 + ["a b", "b"] + ["a"] * 5000, "byte in alphabet"),
    (["a"] * 5000 + ["b", "a b"] + ["a"] * 5000, "single byte 0x62 missing from vocab"),
    (["b"] + ["a"] * 10_000 + ["a b"], "single byte 0x62 missing from vocab"),
    (["a " * 50_000] * 8 + ["a b"] + ["b"] * 100, "byte in alphabet"),
])
def test_batch_raises_the_error_of_its_first_failing_item(tmp_path, texts, message):
    model = write_model(tmp_path, {"a": 0, " ": 1})
    with pytest.raises(ValueError, match=f"^{message}$"):
        model.encode_batch(texts)


@pytest.mark.parametrize("order", [["ab", "xyz"], ["xyz", "ab"]])
def test_strings_sharing_an_id_encode_the_same_whatever_came_before(tmp_path, order):
    # ab merges into its token; xyz shares the id, but no merge forms it.
    expected = {"ab": [256], "xyz": [120, 121, 122]}
    vocab = {"ab": 256, "xyz": 256}
    for _ in range(5):  # fresh instances: what they learn first differs
        model = write_model(tmp_path, vocab, all_bytes=True)
        assert [model.encode(text) for text in order * 2] == [expected[t] for t in order * 2]
        model = write_model(tmp_path, vocab, all_bytes=True)
        assert model.encode_batch(order * 2000) == [expected[t] for t in order * 2000]


def test_special_token_ids_come_only_from_added_content(tmp_path):
    vocab = {chr(c): c for c in range(97, 123)}
    vocab.update({" ": 32, "ab": 200, "<s>": 300})
    model = write_model(tmp_path, vocab, added_tokens=[("<s>", 200, True)])
    assert model.encode("ab") == [97, 98]  # the vocabulary token ab is out: its id is special
    assert model.encode("x<s>ab") == [120, 200, 97, 98]
    assert model.decode([200]) == "<s>"


def test_pua_words_round_trip():
    pua = encoder("gpt2-pua")
    text = "def f(self):\n    return self.value  # the None case\n"
    ids = pua.encode(text)
    assert ids != encoder("gpt2").encode(text)
    assert pua.decode(ids[:1]) == "def"  # the token of the word's PUA character
    assert pua.decode(ids) == text
    assert pua.encode_batch([text, ""]) == [ids, []]


def test_batches_equal_single_calls(gpt2):
    texts = random_texts(2000, seed=3)
    expected = [gpt2.encode(t) for t in texts]
    assert gpt2.encode_batch(texts) == expected
    assert gpt2.decode_batch(expected) == [gpt2.decode(ids) for ids in expected]
    assert gpt2.encode_batch(texts[:1]) == expected[:1]
    assert gpt2.decode_batch(expected[:1]) == [texts[0]]


BATCH_SCRIPT = """
import sys
sys.path.insert(0, {support!r})
from encode_support import encoder, random_texts
gpt2 = encoder("gpt2")
texts = random_texts(3000, seed=11)
ids = gpt2.encode_batch(texts)
assert ids == [gpt2.encode(t) for t in texts]
assert gpt2.decode_batch(ids) == [gpt2.decode(i) for i in ids]
print("ok")
"""


@pytest.mark.parametrize("threads", ["1", "2", "16"])
def test_batches_on_pools_of_any_size(threads):
    support = os.path.dirname(os.path.abspath(__file__))
    env = dict(os.environ, SORN_NUM_THREADS=threads)
    result = subprocess.run(
        [sys.executable, "-c", BATCH_SCRIPT.format(support=support)],
        env=env, capture_output=True, text=True, timeout=300,
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "ok"


def test_threads_sharing_one_encoder(gpt2):
    texts = random_texts(400, seed=5)
    expected = [gpt2.encode(t) for t in texts]
    results = {}

    def work(index):
        results[index] = (
            [gpt2.encode(t) for t in texts],
            gpt2.encode_batch(texts),
            gpt2.decode_batch(expected),
        )

    threads = [threading.Thread(target=work, args=(i,)) for i in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for single, batch, decoded in results.values():
        assert single == expected
        assert batch == expected
        assert decoded == texts


def test_first_batch_of_a_process_may_be_empty():
    script = (
        "import sys; sys.path.insert(0, {!r})\n"
        "from encode_support import encoder\n"
        "print(encoder('gpt2').encode_batch([]), encoder('gpt2').decode_batch([]))\n"
    ).format(os.path.dirname(os.path.abspath(__file__)))
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "[] []"


"""Models, peer tokenizers and texts shared by the encoding tests and the encoding benchmark."""

import base64
import functools
import json
import pathlib
import random
import re
import sysconfig

from sorn_tokenizer import _accel

MODELS = pathlib.Path(__file__).resolve().parents[1] / "data" / "models"
GPT2_PATTERN = r"""'s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+"""
PEER_MODELS = ["gpt2", "cl100k", "o200k"]


def model_paths(name):
    folder = MODELS / name
    return str(folder / "tokenizer.json"), str(folder / "sorn_mapping.json")


@functools.lru_cache(maxsize=None)
def encoder(name):
    return _accel.BPEEncoder(*model_paths(name))


def write_model(folder, vocab, added_tokens=(), word_to_codepoint=None, all_bytes=False):
    """Writes a small model into `folder`; vocab and added-token contents are plain text.
    With `all_bytes`, the vocabulary also holds the 256 one-byte tokens, each byte its id."""
    folder = pathlib.Path(folder)
    byte_tokens = {byte_to_char()[b]: b for b in range(256)} if all_bytes else {}
    tokenizer = {
        "added_tokens": [
            {"id": token_id, "content": content, "special": special}
            for content, token_id, special in added_tokens
        ],
        "model": {
            "type": "BPE",
            "vocab": {**byte_tokens,
                      **{byte_level(text): token_id for text, token_id in vocab.items()}},
            "merges": [],
        },
    }
    (folder / "tokenizer.json").write_text(json.dumps(tokenizer), encoding="utf-8")
    mapping = {"word_to_codepoint": word_to_codepoint or {}}
    (folder / "sorn_mapping.json").write_text(json.dumps(mapping), encoding="utf-8")
    return _accel.BPEEncoder(str(folder / "tokenizer.json"), str(folder / "sorn_mapping.json"))


@functools.lru_cache(maxsize=None)
def byte_to_char():
    """The GPT-2 byte-level table, written out from its rule."""
    printable = [*range(0x21, 0x7F), *range(0xA1, 0xAD), *range(0xAE, 0x100)]
    table = {b: chr(b) for b in printable}
    extra = 0
    for b in range(256):
        if b not in table:
            table[b] = chr(256 + extra)
            extra += 1
    return table


def byte_level(text):
    return "".join(byte_to_char()[b] for b in text.encode("utf-8"))


def token_bytes(token):
    reverse = {char: b for b, char in byte_to_char().items()}
    return bytes(reverse[char] for char in token)


@functools.lru_cache(maxsize=None)
def tokenizer_json(name):
    return json.loads((MODELS / name / "tokenizer.json").read_text(encoding="utf-8"))


def mergeable_ranks(name):
    """Rank file of the model: the original one when there is one, else built from the vocab."""
    rank_files = list((MODELS / name).glob("*.tiktoken"))
    if rank_files:
        ranks = {}
        for line in rank_files[0].read_text().splitlines():
            if line:
                token, rank = line.split()
                ranks[base64.b64decode(token)] = int(rank)
        return ranks
    data = tokenizer_json(name)
    special_ids = {t["id"] for t in data["added_tokens"] if t["special"]}
    return {
        token_bytes(token): token_id
        for token, token_id in data["model"]["vocab"].items()
        if token_id not in special_ids
    }


@functools.lru_cache(maxsize=None)
def tiktoken_encoding(name):
    import tiktoken

    return tiktoken.Encoding(
        name=f"sorn-{name}",
        pat_str=GPT2_PATTERN,
        mergeable_ranks=mergeable_ranks(name),
        special_tokens={},
    )


@functools.lru_cache(maxsize=None)
def hf_tokenizer(name):
    from tokenizers import Tokenizer, decoders, models, pre_tokenizers

    data = tokenizer_json(name)["model"]
    merges = [tuple(merge) for merge in data["merges"]]
    tokenizer = Tokenizer(models.BPE(vocab=data["vocab"], merges=merges))
    tokenizer.pre_tokenizer = pre_tokenizers.ByteLevel(add_prefix_space=False, use_regex=True)
    tokenizer.decoder = decoders.ByteLevel()
    return tokenizer


def check_against_peers(name, texts):
    """The ids of `texts` are those of tiktoken and tokenizers, and decode back to the texts."""
    ours = encoder(name).encode_batch(texts)
    tiktoken_ids = tiktoken_encoding(name).encode_ordinary_batch(texts)
    hf_ids = [e.ids for e in hf_tokenizer(name).encode_batch(texts, add_special_tokens=False)]
    for text, mine, theirs, hf in zip(texts, ours, tiktoken_ids, hf_ids):
        assert mine == theirs, f"tiktoken differs on {text[:200]!r}"
        assert mine == hf, f"tokenizers differs on {text[:200]!r}"
    assert encoder(name).decode_batch(ours) == texts


def stdlib_files():
    """The standard library's own .py files, without installed third-party packages."""
    root = pathlib.Path(sysconfig.get_paths()["stdlib"])
    return sorted(
        path
        for path in root.rglob("*.py")
        if "site-packages" not in path.parts and "dist-packages" not in path.parts
    )


def stdlib_texts(sample=None, seed=0):
    files = stdlib_files()
    if sample is not None and sample < len(files):
        files = random.Random(seed).sample(files, sample)
    texts = []
    for path in files:
        try:
            texts.append(path.read_text(encoding="utf-8"))
        except (UnicodeDecodeError, OSError):
            continue
    return texts


# Characters whose letter, number and white-space classes are the same in every Unicode version
# the peers use, so that all three tokenizers cut texts of them into the same pieces.
RANDOM_ALPHABET = (
    list("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
    + list(" \t\n\r  \n\n    ")
    + list("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~")
    + ["'s", "'t", "'re", "'ve", "'m", "'ll", "'d", "'S", "def ", "self.", "\u00a0", "\u3000"]
    + list("éüßñçøÆŒαβγδΩжщЯ中文字日本語한국어ไทยעבריתالعربية٣४")
    + ["😀", "🚀", "👍🏽", "\u200b", "\ue000", "\U0010fffd", "½", "²", "Ⅻ", "\x00", "\x7f"]
)


def random_texts(count, seed, max_length=60):
    rng = random.Random(seed)
    return [
        "".join(rng.choice(RANDOM_ALPHABET) for _ in range(rng.randrange(max_length)))
        for _ in range(count)
    ]


PROSE = pathlib.Path(__file__).resolve().parents[1] / "data" / "prose"
# Prose of each script group: the files under tests/data/prose that make it up.
PROSE_GROUPS = {
    "Chinese": ["zh"],
    "Japanese": ["ja"],
    "Korean": ["ko"],
    "Cyrillic": ["ru"],
    "Greek": ["el"],
    "Arabic-script": ["ar"],
    "Thai": ["th"],
    "Devanagari": ["hi"],
    "Latin diacritics": ["latin"],
}
CLAUSE_END = re.compile(r"[，。；！？、：“”\n]")


def prose(stem):
    return (PROSE / f"{stem}.txt").read_text(encoding="utf-8")


def cjkencodings_texts():
    """CPython's Lib/test/cjkencodings/*-utf8.txt, or nothing where the test package is absent."""
    folder = pathlib.Path(sysconfig.get_paths()["stdlib"]) / "test" / "cjkencodings"
    return [path.read_text(encoding="utf-8") for path in sorted(folder.glob("*-utf8.txt"))]


def chinese_clauses():
    """The clauses of the Chinese prose of 5 to 30 characters, each a text of its own."""
    clauses = (c.strip() for c in CLAUSE_END.split(prose("zh")))
    return [c for c in clauses if 5 <= len(c) <= 30]


def script_groups():
    """Texts of every script group, each group a list of texts encoded one by one."""
    groups = {name: [prose(stem) for stem in stems] for name, stems in PROSE_GROUPS.items()}
    cjk = cjkencodings_texts()
    if cjk:
        groups["cjkencodings"] = cjk
    groups["Chinese clauses"] = chinese_clauses()
    return groups


def long_piece(kind, size):
    """A text of about `size` bytes that the GPT-2 pattern keeps as one piece."""
    rng = random.Random(11)
    if kind == "CJK":
        letters = [c for c in prose("zh") if c.isalpha()]
        unit = "".join(letters)
    elif kind == "emoji":
        unit = "".join(chr(rng.randrange(0x1F300, 0x1F650)) for _ in range(4096))
    else:
        unit = "a"
    data = (unit * (size // len(unit.encode()) + 1)).encode()
    return data[:size].decode("utf-8", errors="ignore")

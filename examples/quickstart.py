"""A short tour of sorn_tokenizer._accel."""

import gzip
import json
import pathlib
import tempfile

from sorn_tokenizer import _accel

print("build:", _accel.__build_tag__)

# Identifiers: the ASCII test and the sub-word splitter.
for name in ["fooBar", "XMLParser", "x86_64", "__init__", "2D"]:
    print(f"{name!r:14} identifier={_accel.is_identifier(name)!s:5} "
          f"parts={_accel.split_identifier(name)}")

# Code tokens and credential detection.
print(_accel.iter_token_strings("x->y != foo_bar(3.14)"))
print("secret:", _accel.has_secret("aws = AKIAIOSFODNN7EXAMPLE"), _accel.has_secret("plain text"))

# A prepared word mapping, built once and reused by the PUA functions.
mapping = _accel.PreparedMapping({"get": "\ue000", "set": "\ue001"}, {"\ue000": "get"})
print(mapping, "is_pua_char('\\ue000') =", _accel.is_pua_char("\ue000"))
substituted = _accel.pretokenize_to_string("x = getValue(a)", mapping)
print(repr(substituted), _accel.sorn_split_text("x = getValue(a)", mapping))
print(_accel.reverse_pua_substitute(substituted, mapping))
print(_accel.pretokenize_batch(["get", "set", "target"], mapping))

# Byte-level BPE with the bundled GPT-2 model that maps 256 code words to PUA characters.
models = pathlib.Path(__file__).resolve().parent.parent / "tests" / "data" / "models"
encoder = _accel.BPEEncoder(str(models / "gpt2-pua" / "tokenizer.json"),
                            str(models / "gpt2-pua" / "sorn_mapping.json"))
source = "def area(self):\n    return self.width * self.height\n"
ids = encoder.encode(source)
print(f"vocab_size={encoder.vocab_size()} ids={ids}")
print("round trip:", encoder.decode(ids) == source, encoder.encode_batch([source, "x"])[1])

# Token counts of one text, and of gzip JSON-lines shards counted on the worker pool.
print(_accel.count_in_text("fooBar fooBar", 0.3, 64))
with tempfile.TemporaryDirectory() as directory:
    shard = pathlib.Path(directory) / "shard.jsonl.gz"
    shard.write_bytes(gzip.compress(json.dumps({"text": source}).encode() + b"\n"))
    counts = _accel.count_frequencies([shard, shard], 0.5, 64)
    print(sorted(counts.items(), key=lambda item: -item[1])[:6])

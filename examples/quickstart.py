"""A short tour of sorn_tokenizer._accel. Every line it prints begins with what it shows, and two
runs print the same lines."""

import gzip
import json
import pathlib
import tempfile

from sorn_tokenizer import _accel

print("build tag:", _accel.__build_tag__)

# Identifiers: the ASCII test and the sub-word splitter.
for name in ["fooBar", "XMLParser", "x86_64", "__init__", "2D"]:
    print(f"identifier split: {name!r} -> {_accel.split_identifier(name)}, "
          f"is identifier: {_accel.is_identifier(name)}")

# Code tokens and credential detection.
print("code tokens:", _accel.iter_token_strings("x->y != foo_bar(3.14)"))
for text in ["aws = AKIAIOSFODNN7EXAMPLE", "plain text"]:
    print(f"secret kind: {text!r} -> {_accel.has_secret(text)}")

# A prepared word mapping, built once and reused by the PUA functions.
mapping = _accel.PreparedMapping({"get": "\ue000", "set": "\ue001"}, {"\ue000": "get"})
print("prepared mapping:", mapping)
print("is PUA char '\\ue000':", _accel.is_pua_char("\ue000"))
substituted = _accel.pretokenize_to_string("x = getValue(a)", mapping)
print("PUA substituted:", repr(substituted))
print("PUA split pieces:", _accel.sorn_split_text("x = getValue(a)", mapping))
print("PUA reversed:", _accel.reverse_pua_substitute(substituted, mapping))
print("PUA batch:", _accel.pretokenize_batch(["get", "set", "target"], mapping))

# Byte-level BPE with the bundled GPT-2 model that maps 256 code words to PUA characters.
models = pathlib.Path(__file__).resolve().parent.parent / "tests" / "data" / "models"
encoder = _accel.BPEEncoder(str(models / "gpt2-pua" / "tokenizer.json"),
                            str(models / "gpt2-pua" / "sorn_mapping.json"))
source = "def area(self):\n    return self.width * self.height\n"
ids = encoder.encode(source)
print("BPE vocab size:", encoder.vocab_size())
print("BPE ids:", ids)
print("BPE round trip equal:", encoder.decode(ids) == source)
print("BPE batch ids of 'x':", encoder.encode_batch([source, "x"])[1])

# Token counts of one text, and of gzip JSON-lines shards counted on the worker pool. The
# dictionaries come back in no fixed order, so they are printed sorted.
counts, credits = _accel.count_in_text("fooBar fooBar", 0.3, 64)
print("text counts:", sorted(counts.items()))
print("text sub-word credits:", sorted(credits.items()))
with tempfile.TemporaryDirectory() as directory:
    shard = pathlib.Path(directory) / "shard.jsonl.gz"
    shard.write_bytes(gzip.compress(json.dumps({"text": source}).encode() + b"\n"))
    frequencies = _accel.count_frequencies([shard, shard], 0.5, 64)
    top = sorted(frequencies.items(), key=lambda item: (-item[1], item[0]))[:6]
    print("shard frequencies, top 6:", top)

"""Memory readings, model paths and small generators shared by the hardening tests."""

import gzip
import json
import os
import pathlib
import resource

from sorn_tokenizer import _accel

MODELS = pathlib.Path(__file__).resolve().parent.parent / "data" / "models"
MIB = 1 << 20


def model_paths(name):
    """The (tokenizer, mapping) paths of a bundled model, as str."""
    return str(MODELS / name / "tokenizer.json"), str(MODELS / name / "sorn_mapping.json")


def load_encoder(name):
    return _accel.BPEEncoder(*model_paths(name))


def current_rss():
    """Resident memory of this process now, in bytes."""
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def peak_rss():
    """The highest resident memory of this process so far, in bytes."""
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def pua_mapping(words):
    """A PreparedMapping that gives each word its own private-use character."""
    word_to_pua = {word: chr(0xE000 + i) for i, word in enumerate(words)}
    return _accel.PreparedMapping(word_to_pua, {c: w for w, c in word_to_pua.items()})


def write_shard(path, lines):
    """A gzip shard of JSON lines, one {"text": ...} object per given text."""
    with gzip.open(path, "wt", encoding="utf-8", compresslevel=1) as out:
        for text in lines:
            out.write(json.dumps({"text": text}) + "\n")
    return str(path)

"""Times two or more builds of the module against each other in one process.

Each NAME=PATH loads the _accel file at PATH under a name of its own, with state of its own. The
builds then take turns call by call on each measure, so that a machine whose speed drifts slows
them alike; the best and the median time of each build are printed, with their ratios to the
first build's (below 1 is faster).
Usage: python tools/compare_builds.py [--rounds N] [--measures A,B,...] NAME=PATH NAME=PATH ...
Run it with a Python where sorn_tokenizer is installed: its test helpers make the inputs.
"""

import argparse
import importlib.util
import pathlib
import shutil
import statistics
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path[:0] = [str(ROOT / "tests" / "python"), str(ROOT / "bench")]
import encode_support as support  # noqa: E402
from secrets_bench import (  # noqa: E402
    ALL_PREFIX_FRAGMENTS, AWS_GOOGLE_FRAGMENTS, hostile_text, stdlib_sources)

MODELS = ("gpt2", "o200k", "cl100k")
PUA_WORDS = ["get", "self", "return", "value", "def", "import", "class", "None"]


def load_build(name, path):
    """The module at `path`, from a copy of its own, so that no two loads share a file."""
    copy = pathlib.Path(tempfile.mkdtemp()) / "_accel.abi3.so"
    shutil.copy(path, copy)
    spec = importlib.util.spec_from_file_location(f"{name}._accel", copy)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def measures(accel, sources):
    """Name -> call, for one build."""
    joined = "".join(sources)
    text = "".join(sources[:700])
    encoders = {m: accel.BPEEncoder(*support.model_paths(m)) for m in MODELS}
    word_to_pua = {word: chr(0xE000 + i) for i, word in enumerate(PUA_WORDS)}
    mapping = accel.PreparedMapping(word_to_pua, {c: w for w, c in word_to_pua.items()})
    substituted = accel.pretokenize_batch(sources, mapping)
    calls = {}
    for m, enc in encoders.items():
        ids, ids_list = enc.encode(text), enc.encode_batch(sources)
        calls[f"{m} encode"] = lambda enc=enc: enc.encode(text)
        calls[f"{m} decode"] = lambda enc=enc, ids=ids: enc.decode(ids)
        calls[f"{m} encode_batch"] = lambda enc=enc: enc.encode_batch(sources)
        calls[f"{m} decode_batch"] = lambda enc=enc, ids_list=ids_list: enc.decode_batch(ids_list)
        for language in ("ja", "zh"):  # a few KB of prose, in pieces of a few characters
            prose = support.prose(language)
            calls[f"{m} {language} prose"] = lambda enc=enc, prose=prose: enc.encode(prose)
        for kind in ("CJK", "emoji", "one letter"):
            piece = support.long_piece(kind, 1_000_000)
            calls[f"{m} 1 MB {kind}"] = lambda enc=enc, piece=piece: enc.encode(piece)
    spaces = " " * 300_000
    calls["gpt2 300 K spaces"] = lambda: encoders["gpt2"].encode(spaces)
    calls["pretokenize_to_string"] = lambda: accel.pretokenize_to_string(text, mapping)
    calls["pretokenize_batch"] = lambda: accel.pretokenize_batch(sources, mapping)
    calls["reverse_pua_batch"] = lambda: accel.reverse_pua_batch(substituted, mapping)
    calls["iter_token_strings"] = lambda: accel.iter_token_strings(text)
    calls["count_in_text"] = lambda: accel.count_in_text(text, 0.5, 64)
    calls["has_secret per file"] = lambda: [accel.has_secret(source) for source in sources]
    calls["has_secret one text"] = lambda: accel.has_secret(joined)
    for name, fragments in [("AIza/AKIA runs", AWS_GOOGLE_FRAGMENTS),
                            ("every prefix", ALL_PREFIX_FRAGMENTS)]:
        hostile = hostile_text(fragments, len(joined), seed=17)
        calls[f"has_secret {name}"] = lambda hostile=hostile: accel.has_secret(hostile)
    return calls


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=12)
    parser.add_argument("--measures", help="comma-separated names; all when left out")
    parser.add_argument("builds", nargs="+", metavar="NAME=PATH")
    args = parser.parse_args()
    sources = stdlib_sources(8e6)
    builds = dict(build.split("=", 1) for build in args.builds)
    calls = {name: measures(load_build(name, path), sources) for name, path in builds.items()}
    names = list(builds)
    wanted = args.measures.split(",") if args.measures else list(calls[names[0]])
    print(f"{'measure':24}" + "".join(f"{n:>12} best / median" for n in names) +
          "".join(f"  {n} / {names[0]}" for n in names[1:]))
    for measure in wanted:
        times = {name: [] for name in names}
        for _ in range(args.rounds):
            for name in names:
                start = time.perf_counter()
                calls[name][measure]()
                times[name].append((time.perf_counter() - start) * 1000)
        best = {n: min(times[n]) for n in names}
        median = {n: statistics.median(times[n]) for n in names}
        line = f"{measure:24}" + "".join(f"{best[n]:>12.2f} / {median[n]:>6.2f}" for n in names)
        line += "".join(f"  {best[n] / best[names[0]]:>5.3f} / {median[n] / median[names[0]]:.3f}"
                        for n in names[1:])
        print(line, flush=True)


if __name__ == "__main__":
    main()

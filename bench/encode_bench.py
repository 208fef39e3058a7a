"""Encoding and decoding speed against tiktoken and Hugging Face tokenizers, as ratios.

Runs on every .py file of Python's standard library with the gpt2, cl100k and o200k models:
single-thread encode, batch encode on all cores, decode, and the growth of two worst cases
(a text without white space, a run of spaces) from 100 KB to 1 MB. Then, for cl100k and o200k,
single-thread encode of prose in each script group and of long single pieces (CJK, emoji, one
letter) against tiktoken, with their growth from 100 KB to 1 MB.
Usage: python bench/encode_bench.py [--repeat N] [--models gpt2,cl100k,o200k]
                                    [--script-models cl100k,o200k] [--skip-code]
"""

import argparse
import base64
import os
import pathlib
import random
import sys
import time

THREADS = os.cpu_count() or 1
# The peers read their thread counts from the environment when they are imported.
os.environ.setdefault("RAYON_NUM_THREADS", str(THREADS))
os.environ.setdefault("TOKENIZERS_PARALLELISM", "true")

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "python"))
import encode_support as support  # noqa: E402


def best_time(function, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        function()
        best = min(best, time.perf_counter() - start)
    return best


def best_times(functions, repeat):
    """Best time of each function, taking turns, so that a busy machine slows them alike."""
    best = [float("inf")] * len(functions)
    for _ in range(repeat):
        for k, function in enumerate(functions):
            start = time.perf_counter()
            function()
            best[k] = min(best[k], time.perf_counter() - start)
    return best


def report(label, ours, peers):
    cells = [f"ours {ours * 1000:9.1f} ms"]
    for peer_name, seconds in peers:
        cells.append(f"{peer_name} {seconds * 1000:9.1f} ms = {seconds / ours:5.2f}x")
    print(f"  {label:<22}" + " | ".join(cells))


def bench_model(name, texts, repeat):
    ours = support.encoder(name)
    tik = support.tiktoken_encoding(name)
    hf = support.hf_tokenizer(name)
    megabytes = sum(len(t.encode()) for t in texts) / 1e6
    ids = ours.encode_batch(texts)
    assert ids == tik.encode_ordinary_batch(texts), "ids differ from tiktoken"
    print(f"{name}: {len(texts)} files, {megabytes:.1f} MB, {sum(map(len, ids))} tokens")

    single = best_time(lambda: [ours.encode(t) for t in texts], repeat)
    report(
        "encode, one thread",
        single,
        [
            ("tiktoken", best_time(lambda: [tik.encode_ordinary(t) for t in texts], repeat)),
            ("tokenizers", best_time(
                lambda: [hf.encode(t, add_special_tokens=False) for t in texts], repeat)),
        ],
    )
    batch = best_time(lambda: ours.encode_batch(texts), repeat)
    report(
        f"encode_batch, {THREADS} thr",
        batch,
        [
            ("tiktoken", best_time(
                lambda: tik.encode_ordinary_batch(texts, num_threads=THREADS), repeat)),
            ("tokenizers", best_time(
                lambda: hf.encode_batch(texts, add_special_tokens=False), repeat)),
        ],
    )
    report(
        "decode, one thread",
        best_time(lambda: [ours.decode(i) for i in ids], repeat),
        [("tiktoken", best_time(lambda: [tik.decode(i) for i in ids], repeat))],
    )
    print(f"  throughput: encode {megabytes / single:.1f} MB/s, "
          f"encode_batch {megabytes / batch:.1f} MB/s")


def worst_cases(repeat):
    ours = support.encoder("gpt2")
    rng = random.Random(5)
    blob = base64.b64encode(rng.randbytes(800_000)).decode()
    cases = {
        "one letter": lambda n: "a" * n,
        "base64 blob": lambda n: blob[:n],
        "spaces": lambda n: " " * n,
    }
    print("worst cases (gpt2), time of 1 MB / time of 100 KB (n log n gives about 12):")
    for label, make in cases.items():
        small, large = make(100_000), make(1_000_000)
        t_small = best_time(lambda: ours.encode(small), repeat)
        t_large = best_time(lambda: ours.encode(large), repeat)
        print(f"  {label:<12} 100 KB {t_small * 1000:8.1f} ms   1 MB {t_large * 1000:8.1f} ms"
              f"   ratio {t_large / t_small:5.1f}")


def rounds_for(texts, target_bytes=400_000):
    """How often to encode `texts` in one timing so that small groups are timed over enough text."""
    size = sum(len(t.encode()) for t in texts)
    return max(1, target_bytes // max(size, 1))


def script_groups(name, repeat):
    ours = support.encoder(name)
    tik = support.tiktoken_encoding(name)
    print(f"{name}: one thread, each text encoded on its own; ratio = tiktoken time / ours")
    print(f"  {'group':<18}{'texts':>6}{'KB':>8}{'ours MB/s':>11}{'tiktoken MB/s':>15}{'ratio':>8}")
    for group, texts in support.script_groups().items():
        assert [ours.encode(t) for t in texts] == [tik.encode_ordinary(t) for t in texts], (
            f"ids differ from tiktoken on {group}")
        rounds = rounds_for(texts)
        size = sum(len(t.encode()) for t in texts) * rounds
        t_ours, t_tik = best_times(
            [
                lambda: [ours.encode(t) for _ in range(rounds) for t in texts],
                lambda: [tik.encode_ordinary(t) for _ in range(rounds) for t in texts],
            ],
            repeat,
        )
        print(f"  {group:<18}{len(texts):>6}{size / rounds / 1000:>8.1f}{size / t_ours / 1e6:>11.1f}"
              f"{size / t_tik / 1e6:>15.1f}{t_tik / t_ours:>8.2f}")


def long_pieces(name, repeat):
    ours = support.encoder(name)
    tik = support.tiktoken_encoding(name)
    print(f"{name}: one piece of 1 MB, ratio = tiktoken time / ours; growth = time of 1 MB / "
          "time of 100 KB (n log n gives about 12)")
    for kind in ("CJK", "emoji", "one letter"):
        small, large = support.long_piece(kind, 100_000), support.long_piece(kind, 1_000_000)
        assert ours.encode(large) == tik.encode_ordinary(large), f"ids differ on {kind}"
        t_small, t_large, t_tik = best_times(
            [lambda: ours.encode(small), lambda: ours.encode(large),
             lambda: tik.encode_ordinary(large)],
            repeat,
        )
        print(f"  {kind:<12} ours {t_large * 1000:8.1f} ms  tiktoken {t_tik * 1000:8.1f} ms"
              f"  ratio {t_tik / t_large:5.2f}   growth {t_large / t_small:5.1f}")


def first_encode(name, repeat):
    """Load time, and the first encode of a fresh model, which derives its raw-byte table."""
    paths = support.model_paths(name)
    best = [float("inf")] * 3
    for _ in range(repeat):
        start = time.perf_counter()
        fresh = support._accel.BPEEncoder(*paths)
        loaded = time.perf_counter()
        fresh.encode("a")
        first = time.perf_counter()
        fresh.encode("a")
        second = time.perf_counter()
        best = [min(b, t) for b, t in zip(best, (loaded - start, first - loaded, second - first))]
    print(f"{name}: load {best[0] * 1000:.0f} ms, first encode {best[1] * 1000:.1f} ms, "
          f"next encode {best[2] * 1e6:.0f} us")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--models", default="gpt2,cl100k,o200k")
    parser.add_argument("--script-models", default="cl100k,o200k")
    parser.add_argument("--skip-code", action="store_true")
    args = parser.parse_args()
    if not args.skip_code:
        texts = support.stdlib_texts()
        for name in filter(None, args.models.split(",")):
            bench_model(name, texts, args.repeat)
        worst_cases(args.repeat)
    for name in filter(None, args.script_models.split(",")):
        first_encode(name, args.repeat)
        script_groups(name, args.repeat)
        long_pieces(name, args.repeat)


if __name__ == "__main__":
    main()

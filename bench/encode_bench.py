"""Encoding and decoding speed against tiktoken and Hugging Face tokenizers, as ratios.

Runs on every .py file of Python's standard library with the gpt2 and o200k models:
single-thread encode, batch encode on all cores, decode, and the growth of two worst cases
(a text without white space, a run of spaces) from 100 KB to 1 MB.
Usage: python bench/encode_bench.py [--repeat N] [--models gpt2,o200k]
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--models", default="gpt2,o200k")
    args = parser.parse_args()
    texts = support.stdlib_texts()
    for name in args.models.split(","):
        bench_model(name, texts, args.repeat)
    worst_cases(args.repeat)


if __name__ == "__main__":
    main()

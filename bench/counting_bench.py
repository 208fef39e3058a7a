"""Token counting: count_frequencies and count_in_text against the Python way they replace.

Shards are built from Python's standard library sources (one JSON line per file, gzip) in a
temporary directory. Compared, with the same number of workers as the native pool:
  (a) ProcessPoolExecutor over the shards: gzip + json + regex.findall(TOKEN_PATTERN) + Counter;
  (b) the floor: decompressing the same shards with zlib on as many threads;
and count_in_text against Counter(regex.findall(TOKEN_PATTERN, text)) on one thread.
"""

import argparse
import collections
import concurrent.futures
import gzip
import json
import os
import pathlib
import sysconfig
import tempfile
import time
import zlib

import regex

from sorn_tokenizer import _accel

TOKEN_PATTERN = r"""(?x)
(?:
    [\p{Emoji_Presentation}\p{Extended_Pictographic}]
    (?:\u200D[\p{Emoji_Presentation}\p{Extended_Pictographic}])*
    [\uFE0F\u20E3\p{Emoji_Modifier}]*
)+
| [\p{L}\p{N}_](?:[\p{L}\p{N}_\-]*[\p{L}\p{N}_])?
| (?:!=|==|<=|>=|<<|>>|\+=|-=|\*=|/=|%=|&&|\|\||->|=>|::|:=|\.\.\.|\.\.)
| [^\s\w]
"""
BOOST_WEIGHT = 0.3
MAX_TOKEN_LEN = 64


def worker_count():
    configured = os.environ.get("SORN_NUM_THREADS", "")
    return int(configured) if configured.isdigit() and int(configured) > 0 else os.cpu_count()


def stdlib_sources():
    root = pathlib.Path(sysconfig.get_paths()["stdlib"])
    for path in sorted(root.rglob("*.py")):
        if "site-packages" in path.parts:
            continue
        try:
            yield str(path.relative_to(root)), path.read_text(encoding="utf-8")
        except (UnicodeDecodeError, OSError):
            continue


def build_shards(directory, shard_count):
    lines = [[] for _ in range(shard_count)]
    total = 0
    for index, (name, text) in enumerate(stdlib_sources()):
        lines[index % shard_count].append(json.dumps({"text": text, "path": name}) + "\n")
        total += len(text)
    paths = []
    for index, shard_lines in enumerate(lines):
        path = os.path.join(directory, f"shard-{index:03d}.jsonl.gz")
        with open(path, "wb") as handle:
            handle.write(gzip.compress("".join(shard_lines).encode("utf-8"), 6))
        paths.append(path)
    return paths, total


def python_count_shard(path):
    pattern = regex.compile(TOKEN_PATTERN)
    counts = collections.Counter()
    with gzip.open(path, "rt", encoding="utf-8") as handle:
        for line in handle:
            text = json.loads(line).get("text")
            if isinstance(text, str):
                counts.update(pattern.findall(text))
    return counts


def python_count_frequencies(paths, workers):
    total = collections.Counter()
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
        for counts in pool.map(python_count_shard, paths):
            total.update(counts)
    return total


def decompress_shard(path):
    with open(path, "rb") as handle:
        return len(zlib.decompress(handle.read(), wbits=31))


def zlib_floor(paths, workers):
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        return sum(pool.map(decompress_shard, paths))


def best_time(function, repeat):
    best, result = float("inf"), None
    for _ in range(repeat):
        start = time.perf_counter()
        result = function()
        best = min(best, time.perf_counter() - start)
    return best, result


def report(name, seconds, baseline_name, baseline_seconds, target):
    ratio = baseline_seconds / seconds
    print(f"  {name}: {seconds * 1000:9.1f} ms   {baseline_name}: {baseline_seconds * 1000:9.1f} ms"
          f"   ratio {ratio:6.1f}x ({target})")


def bench_shards(shard_count, repeat):
    workers = worker_count()
    with tempfile.TemporaryDirectory() as directory:
        paths, characters = build_shards(directory, shard_count)
        compressed = sum(os.path.getsize(p) for p in paths)
        print(f"count_frequencies: {len(paths)} shards, {characters / 1e6:.1f} M characters, "
              f"{compressed / 1e6:.1f} MB compressed, {workers} workers")
        native, counts = best_time(
            lambda: _accel.count_frequencies(paths, BOOST_WEIGHT, MAX_TOKEN_LEN), repeat)
        python, python_counts = best_time(lambda: python_count_frequencies(paths, workers), 1)
        floor, size = best_time(lambda: zlib_floor(paths, workers), repeat)
        print(f"  {len(counts)} distinct tokens (native, with credit), "
              f"{len(python_counts)} (Python, without)")
        report("count_frequencies", native, "ProcessPool+regex", python, "target >= 12x")
        print(f"  zlib floor ({size / 1e6:.1f} MB out): {floor * 1000:.1f} ms; "
              f"count time / floor = {native / floor:.2f} (target <= 4)")


def bench_text(megabytes, repeat):
    text = ""
    for _, source in stdlib_sources():
        text += source
        if len(text) >= megabytes * 1_000_000:
            break
    pattern = regex.compile(TOKEN_PATTERN)
    print(f"count_in_text: {len(text) / 1e6:.1f} M characters, one thread")
    native, _ = best_time(lambda: _accel.count_in_text(text, BOOST_WEIGHT, MAX_TOKEN_LEN), repeat)
    python, _ = best_time(lambda: collections.Counter(pattern.findall(text)), 1)
    report("count_in_text", native, "Counter(regex.findall)", python, "target >= 10x")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shards", type=int, default=30)
    parser.add_argument("--text-mb", type=float, default=8)
    parser.add_argument("--repeat", type=int, default=3)
    args, _ = parser.parse_known_args()
    bench_shards(args.shards, args.repeat)
    bench_text(args.text_mb, args.repeat)


if __name__ == "__main__":
    main()

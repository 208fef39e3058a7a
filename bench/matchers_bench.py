"""The native code-token and GPT-2 matchers alone, in MB/s, beside the `regex` module.

Builds bench/matchers_bench.cc (CMake option SORN_BUILD_BENCH, Release) into build/bench and
runs it on Python standard library sources (code), on prose in several scripts
(tests/data/prose, each text repeated to about 1 MB) and on Lib/test/cjkencodings. The peer is
`regex.findall` with the same two patterns on the same texts, one thread. "walk" is the window
walk that callers use (for_each_*_match), "calls" successive single searches. Both sides are timed
in CPU time of the thread, which a busy machine disturbs less than wall time.
Usage: python bench/matchers_bench.py [--repeat N] [--code-mb MB]
"""

import argparse
import pathlib
import subprocess
import sysconfig
import tempfile
import time

import regex

from counting_bench import TOKEN_PATTERN, stdlib_sources

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD = ROOT / "build" / "bench"
PROSE = ROOT / "tests" / "data" / "prose"
PROSE_BYTES = 1_000_000

GPT2_REGEX = r"""'s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+"""


def build_executable():
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(BUILD), "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DSORN_BUILD_BENCH=ON",
                    "-DSORN_BUILD_TESTS=OFF", "-DSORN_BUILD_EXTENSION=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(BUILD), "--target", "sorn_matchers_bench"],
                   check=True, stdout=subprocess.DEVNULL)
    return BUILD / "sorn_matchers_bench"


def stdlib_code(limit_bytes):
    parts, size = [], 0
    for _, text in stdlib_sources():
        if size >= limit_bytes:
            break
        parts.append(text)
        size += len(text.encode())
    return "".join(parts)


def repeated(text, size):
    return (text + "\n") * max(1, size // len((text + "\n").encode()))


def corpora(code_megabytes):
    """(name, text) pairs: code, each prose script, the CJK encoding samples."""
    texts = [("code", stdlib_code(int(code_megabytes * 1e6)))]
    for path in sorted(PROSE.glob("*.txt")):
        texts.append((path.stem, repeated(path.read_text(encoding="utf-8"), PROSE_BYTES)))
    cjk = pathlib.Path(sysconfig.get_paths()["stdlib"]) / "test" / "cjkencodings"
    samples = [p.read_text(encoding="utf-8") for p in sorted(cjk.glob("*-utf8.txt"))]
    if samples:
        texts.append(("cjkencodings", repeated("".join(samples), PROSE_BYTES)))
    return texts


def peer_rate(pattern, text, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.thread_time()
        pattern.findall(text)
        best = min(best, time.thread_time() - start)
    return len(text.encode()) / 1e6 / best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--code-mb", type=float, default=8.0)
    args = parser.parse_args()
    executable = build_executable()
    token_pattern, gpt2_pattern = regex.compile(TOKEN_PATTERN), regex.compile(GPT2_REGEX)
    print(f"{'text':<13}{'MB':>6} | {'token: walk':>11} {'calls':>7} {'regex':>7} {'ratio':>7} | "
          f"{'gpt2: walk':>10} {'calls':>7} {'regex':>7} {'ratio':>7}   (MB/s)")
    with tempfile.TemporaryDirectory() as directory:
        for name, text in corpora(args.code_mb):
            path = pathlib.Path(directory) / f"{name}.txt"
            path.write_text(text, encoding="utf-8")
            line = subprocess.run([str(executable), "--repeat", str(args.repeat * 2), str(path)],
                                  check=True, capture_output=True, text=True).stdout
            _, size, *rates = line.split("\t")
            token_ours, gpt2_ours, token_calls, gpt2_calls = map(float, rates)
            token_peer = peer_rate(token_pattern, text, args.repeat)
            gpt2_peer = peer_rate(gpt2_pattern, text, args.repeat)
            print(f"{name:<13}{int(size) / 1e6:6.2f} | {token_ours:11.0f} {token_calls:7.0f} "
                  f"{token_peer:7.1f} {token_ours / token_peer:6.1f}x | {gpt2_ours:10.0f} "
                  f"{gpt2_calls:7.0f} {gpt2_peer:7.1f} {gpt2_ours / gpt2_peer:6.1f}x", flush=True)

if __name__ == "__main__":
    main()

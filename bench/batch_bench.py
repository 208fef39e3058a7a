"""The four list batches on the worker pool, over every .py file of Python's standard library.

For each batch: the best wall time, the calling thread's CPU time during that call (the
building of the Python results, plus the waits), and their ratio. A ratio near 1 means the
results are built while the pool works; well above 1, that the caller waits for the pool and
then builds alone. The caller's runnable time (ready to run, but no processor free) is the part
of the gap that a busy machine makes. encode_batch is also set against tiktoken's
encode_ordinary_batch on as many threads as the pool has workers.
Usage: python bench/batch_bench.py [--repeat N] [--threads N]
"""

import argparse
import json
import os
import pathlib
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--repeat", type=int, default=5)
parser.add_argument("--threads", type=int, default=8)
ARGS = parser.parse_args()
# The pool and the peers read their thread counts from the environment when they start.
os.environ["SORN_NUM_THREADS"] = str(ARGS.threads)
os.environ.setdefault("RAYON_NUM_THREADS", str(ARGS.threads))

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "python"))
import encode_support as support  # noqa: E402
from sorn_tokenizer import _accel  # noqa: E402


def runnable_wait():
    """Seconds the calling thread has spent ready to run but waiting for a processor (Linux)."""
    try:
        with open("/proc/thread-self/schedstat") as stat:
            return int(stat.read().split()[1]) / 1e9
    except OSError:
        return 0.0


def timed(function, repeat):
    """(wall, caller CPU, caller runnable wait) of the fastest of `repeat` calls."""
    best = (float("inf"), 0.0, 0.0)
    for _ in range(repeat):
        wall, cpu, ready = time.perf_counter(), time.thread_time(), runnable_wait()
        function()
        wall, cpu = time.perf_counter() - wall, time.thread_time() - cpu
        ready = runnable_wait() - ready
        best = min(best, (wall, cpu, ready))
    return best


def report(label, wall, cpu, ready, peer=None):
    line = (f"  {label:<34} wall {wall * 1000:7.1f} ms  caller CPU {cpu * 1000:7.1f} ms"
            f"  wall/CPU {wall / max(cpu, 1e-9):5.2f}  caller runnable {ready * 1000:6.1f} ms")
    if peer is not None:
        line += f"  tiktoken {peer * 1000:7.1f} ms = {peer / wall:5.2f}x"
    print(line)


def pua_mapping():
    """The PreparedMapping of the gpt2-pua model's code words."""
    path = support.MODELS / "gpt2-pua" / "sorn_mapping.json"
    words = json.loads(path.read_text(encoding="utf-8"))["word_to_codepoint"]
    word_to_pua = {word: chr(code) for word, code in words.items()}
    return _accel.PreparedMapping(word_to_pua, {c: w for w, c in word_to_pua.items()})


def main():
    texts = support.stdlib_texts()
    megabytes = sum(len(t.encode()) for t in texts) / 1e6
    print(f"{len(texts)} files, {megabytes:.1f} MB, {ARGS.threads} workers, "
          f"best of {ARGS.repeat}")
    for name in ("gpt2", "o200k"):
        ours = support.encoder(name)
        tik = support.tiktoken_encoding(name)
        ids = ours.encode_batch(texts)
        assert ids == tik.encode_ordinary_batch(texts), "ids differ from tiktoken"
        wall, cpu, ready = timed(lambda: ours.encode_batch(texts), ARGS.repeat)
        peer, _, _ = timed(lambda: tik.encode_ordinary_batch(texts, num_threads=ARGS.threads),
                        ARGS.repeat)
        label = f"{name} encode_batch ({sum(map(len, ids)) / 1e6:.1f} M ids)"
        report(label, wall, cpu, ready, peer)
        if name == "gpt2":
            report("gpt2 decode_batch", *timed(lambda: ours.decode_batch(ids), ARGS.repeat))
    mapping = pua_mapping()
    substituted = _accel.pretokenize_batch(texts, mapping)
    report("gpt2-pua pretokenize_batch",
           *timed(lambda: _accel.pretokenize_batch(texts, mapping), ARGS.repeat))
    report("gpt2-pua reverse_pua_batch",
           *timed(lambda: _accel.reverse_pua_batch(substituted, mapping), ARGS.repeat))


if __name__ == "__main__":
    main()

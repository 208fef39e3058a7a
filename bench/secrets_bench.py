"""Secret search: has_secret against a Python `re` loop over the ten credential forms.

Measured side by side on one thread:
  (a) ordinary sources: every .py file of the standard library, one call per file, and the same
      files joined into one large text;
  (b) hostile texts of the same size: runs of key characters dense with key prefixes, which no
      form completes, so every search has to read the whole text.
The loop searches the forms in kind order and stops at the first that matches, as a Python
caller would. Ratios above 1 mean has_secret is faster.
"""

import argparse
import pathlib
import random
import re
import sysconfig
import timeit

from sorn_tokenizer import _accel

KEY = "[A-Za-z0-9_-]"
FORMS = [
    "AKIA[0-9A-Z]{16}",
    f"sk-(?:proj-)?{KEY}{{20,}}",
    f"sk-ant-{KEY}{{50,}}",
    "ghp_[A-Za-z0-9]{36}",
    "gho_[A-Za-z0-9]{36}",
    "(?:ghu|ghs)_[A-Za-z0-9]{36}",
    f"AIza{KEY}{{35}}",
    "xox[baprs]-[A-Za-z0-9-]{10,}",
    "-----BEGIN (?:(?:RSA|EC|DSA|OPENSSH) )?PRIVATE KEY-----",
    f"eyJ{KEY}{{10,}}\\.eyJ{KEY}{{10,}}\\.{KEY}{{10,}}",
]
PATTERNS = [re.compile(form) for form in FORMS]


def re_loop(text):
    for pattern in PATTERNS:
        if pattern.search(text):
            return pattern
    return None


def stdlib_sources(limit_bytes):
    root = pathlib.Path(sysconfig.get_paths()["stdlib"])
    sources, total = [], 0
    for path in sorted(root.rglob("*.py")):
        if "site-packages" in path.parts:
            continue
        try:
            text = path.read_text(encoding="utf-8")
        except (UnicodeDecodeError, OSError):
            continue
        sources.append(text)
        total += len(text.encode("utf-8"))
        if total >= limit_bytes:
            break
    return sources


# Fragments of the runs of key characters: prefixes of the forms and near-complete bodies.
AWS_GOOGLE_FRAGMENTS = ["AIza", "AKIA", "AIzaSy", "AKIAQ7", "Za9", "x", "_", "-", "7Q"]
ALL_PREFIX_FRAGMENTS = AWS_GOOGLE_FRAGMENTS + [
    "sk-", "sk-ant-", "ghp_", "gho_", "ghu_", "xoxb-", "eyJ", "eyJhb.", "-----BEGIN ", "-----",
]


def hostile_text(fragments, size, seed):
    """Runs of 30 characters made of `fragments`, one blank apart; a run that completes a form
    is drawn again, so the text holds none."""
    rng = random.Random(seed)
    runs, total = [], 0
    while total < size:
        run = ""
        while len(run) < 30:
            run += rng.choice(fragments)
        run = run[:30]
        if re_loop(run) is None:
            runs.append(run)
            total += len(run) + 1
    return " ".join(runs)


def best_time(function, repeat):
    return min(timeit.repeat(function, number=1, repeat=repeat))


def report(name, size, native, python, target):
    print(f"  {name:<34} has_secret {native * 1000:8.2f} ms ({size / native / 1e6:7.0f} MB/s)"
          f"   re loop {python * 1000:8.2f} ms   ratio {python / native:6.2f}x ({target})")
    return size / native


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--secrets-mb", type=float, default=8)
    parser.add_argument("--repeat", type=int, default=5)
    args, _ = parser.parse_known_args()
    sources = stdlib_sources(args.secrets_mb * 1e6)
    joined = "".join(sources)
    size = len(joined.encode("utf-8"))
    print(f"has_secret: {len(sources)} stdlib files, {size / 1e6:.1f} MB, one thread")

    def per_file(function):
        return lambda: [function(text) for text in sources]

    rate = report("ordinary, one call per file", size,
                  best_time(per_file(_accel.has_secret), args.repeat),
                  best_time(per_file(re_loop), args.repeat), "target >= 5x")
    report("ordinary, one large text", size,
           best_time(lambda: _accel.has_secret(joined), args.repeat),
           best_time(lambda: re_loop(joined), args.repeat), "target >= 5x")
    for name, fragments in [("hostile, AIza/AKIA runs", AWS_GOOGLE_FRAGMENTS),
                            ("hostile, every prefix", ALL_PREFIX_FRAGMENTS)]:
        text = hostile_text(fragments, size, seed=17)
        assert _accel.has_secret(text) is None and re_loop(text) is None
        hostile_rate = report(name, size, best_time(lambda: _accel.has_secret(text), args.repeat),
                              best_time(lambda: re_loop(text), args.repeat), "target >= 2x")
        print(f"  {'':<34} per byte {rate / hostile_rate:.2f} times the ordinary per-file time "
              f"(target <= 10)")


if __name__ == "__main__":
    main()

"""Cross-architecture check of sorn_tokenizer._accel: every entry of the module on one fixed
corpus, with the results written on one machine and compared on another.

    python tests/arch/cross_check.py write OUT.json
    python tests/arch/cross_check.py compare EXPECTED.json

Both modes compute the same results: the ids of the four bundled models and the decoded texts,
the code-token, identifier, PUA, counting and secret functions, and counts over gzip shards.
The batch calls run in three child processes with 1, 2 and 8 workers, which must agree with each
other and with the one-text calls. Last, a few children exit while daemon threads are inside
calls, and each must end with status 0. `compare` prints every result that differs from the file,
named by function, model and text, and exits with 1 if any does.

Large results are kept as their length and a short SHA-256, small ones as they are, so the file
stays small and a mismatch still points at one call on one text. The corpus comes only from
`tests/` and `examples/` (found beside this file), so a copy of those two folders is enough; both
runs must use the same commit of them.
The heavy work is in the module's calls: Python loops stay short, since the check is meant to
run under emulation, where Python is about a hundred times slower.
"""

import gzip
import hashlib
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import textwrap
import time

from sorn_tokenizer import _accel

TESTS = pathlib.Path(__file__).resolve().parent.parent
DATA = TESTS / "data"
EXAMPLES = TESTS.parent / "examples"
MODELS = ["gpt2", "gpt2-pua", "cl100k", "o200k"]
WORKER_COUNTS = [1, 2, 8]
EXIT_RUNS = 5
CHILD_TIMEOUT = 600
# (boost_weight, max_token_len) of the counting calls; 24 keeps some tokens longer than the
# tally's inline keys and cuts others.
COUNT_PARAMETERS = [(0.5, 64), (0.25, 24)]

SOURCE_FILES = [
    "cpp/bpe_test_model.h", "cpp/gzip_fixture.h", "cpp/matcher_texts.h", "cpp/secret_patterns.h",
    "cpp/tokens_test.cc", "cpp/identifier_test.cc", "cpp/secrets_test.cc", "cpp/pretok_test.cc",
    "cpp/gpt2_regex_test.cc", "python/encode_support.py", "python/unicode_oracle.py",
    "python/test_has_secret_oracle.py",
]
# Lines of gpt2_pieces.tsv (random texts of odd Unicode, hex-encoded UTF-8) taken, and how many
# of them are joined into one text.
PIECE_LINES = 480
PIECES_PER_TEXT = 80

ANTHROPIC = "sk-ant-api03-" + "Xy_9-" * 18 + "AA"
SECRETS = [
    ("aws_access_key", "key = AKIAIOSFODNN7EXAMPLE"),
    ("openai_api_key", "OPENAI_API_KEY='sk-proj-" + "o1Q" * 12 + "'"),
    ("anthropic_api_key", f"client = Anthropic(api_key=\"{ANTHROPIC}\")"),
    ("github_pat", "token ghp_" + "a1B2c3D4e5" * 4),
    ("github_oauth", "gho_" + "Zz09" * 9 + " expired"),
    ("github_app", "GITHUB_TOKEN=ghs_" + "k" * 36),
    ("google_api", "maps?key=AIza" + "Sy-_0aB9" * 5),
    ("slack_token", "xoxb-1234567890-abcdEFGH-ijkl"),
    ("private_key_pem",
     "-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA\n-----END RSA PRIVATE KEY-----"),
    ("jwt", "Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0."
            "dozjgNryP4J3jVmNHl0w5N_XgL0n3I9"),
]

EDGE_TEXTS = [
    ("empty", ""),
    ("one space", " "),
    ("spaces 3000", " " * 3000),
    ("spaces around words", "a" + " " * 1000 + "b" + " " * 257 + "c \n" + " " * 64),
    ("blank runs", ("\t" * 100 + " " * 100 + "\n" * 50 + "  x  \r\n" * 30) * 3),
    ("unicode blanks", "\u00a0" * 100 + "x\u3000\u3000y\u2028\u2029\u0085z " + "\u2003 " * 40),
    ("emoji", "\U0001f44d\U0001f3fd \U0001f468\u200d\U0001f469\u200d\U0001f467 \U0001f1ef\U0001f1f5"
              "\U0001f1eb\U0001f1f7 \U0001f3f3\ufe0f\u200d\U0001f308 \u2764\ufe0f \U0001f600 " * 20
              + "\U0001f600" * 500),
    ("odd unicode",
     "e\u0301 a\u0300\u0301\u0302\u0303\u0304 \u200b\u200c\u200d\ufeff \ufffd\uffff\ufffe "
     "\U0010ffff\U0010fffd\U000f0000\ue000\uf8ff\U00100000 \x00\x01\x07\x7f\x80\x9f "
     "\u202eRTL\u202c \u1100\u1161\u11a8 ǅ İı ß ẞ ΐ ﬁ \U0001d400\U0001d7ce 𓀀 \u0378 " * 8),
    ("digits",
     "0123456789" * 50 + " x=1234567; 3.14159e-10 0x1F 1_000_000 ٠١٢٣٤٥٦٧٨٩ ０１２３ "
     "०१२३ ²³¹ Ⅻ 12,345.67 -42 +7 " * 10),
    ("contractions", "I'm you're he'll they've we'd it's DON'T 'S 'T ''' 's's " * 12),
    ("added tokens",
     "<|endoftext|>hello<|endoftext|><|endoftext <|fim_prefix|>a<|fim_suffix|>b"
     "<|fim_middle|> <|endofprompt|>|> <|" * 6),
    ("identifiers",
     "XMLParser getHTTPResponse x86_64 __init__ 2D snake_case_name CONSTANT_VALUE camelCase "
     "ABCDef a1B2c3 _private __dunder__ ÜberClass naïveValue getVeryLongIdentifierNameThatGoesOn "
     "IOError HTMLElement42Factory get_URL_v2 self.valueOf(x)->next != None " * 10),
    ("long runs", "x" * 5000 + " " + "ab" * 3000 + " " + "getValue" * 300 + "\n" + "é" * 2000),
    ("crlf code", "def f(x):\r\n    return x\r\n\r\nclass A:\r\n\tpass\r\n" * 40),
    ("all secrets", "\n".join(text for _, text in SECRETS)),
] + [(f"secret {kind}", text) for kind, text in SECRETS]

# The second mapping: operators, an astral PUA character, and reverse entries to "" and to a
# character outside the PUA.
MIXED_WORDS = {"get": "\ue000", "init": "\ue001", "->": "\ue002", "value": "\U000f0000",
               "self": "\U00100001", "::": "\uf8ff"}
MIXED_REVERSE = {**{char: word for word, char in MIXED_WORDS.items()}, "x": "foo", "\ue003": ""}


def corpus():
    """(name, text) of every text of the check, in a fixed order."""
    texts = []
    prose = [(path.name, path.read_text("utf-8")) for path in sorted((DATA / "prose").glob("*"))]
    texts += [(f"prose/{name}", text) for name, text in prose]
    texts.append(("prose/all", "\n\n".join(text for _, text in prose)))
    texts += [(name, (TESTS / name).read_text("utf-8")) for name in SOURCE_FILES]
    texts += [(f"examples/{path.name}", path.read_text("utf-8"))
              for path in sorted(EXAMPLES.glob("*.py"))]
    with open(DATA / "gpt2_pieces.tsv", encoding="ascii") as table:
        lines = [line.split("\t")[0] for line in table if not line.startswith("#")][:PIECE_LINES]
    pieces = [bytes.fromhex(line).decode("utf-8") for line in lines]
    for start in range(0, len(pieces), PIECES_PER_TEXT):
        texts.append((f"gpt2_pieces {start}-{start + PIECES_PER_TEXT - 1}",
                      "".join(pieces[start:start + PIECES_PER_TEXT])))
    return texts + EDGE_TEXTS


def digest(value):
    """`value` itself when its JSON is short, otherwise its length and a short SHA-256."""
    data = json.dumps(value, ensure_ascii=False, sort_keys=True, separators=(",", ":"))
    if len(data) <= 64:
        return json.loads(data)
    size = f"len={len(value)} " if hasattr(value, "__len__") else ""
    return size + "sha256=" + hashlib.sha256(data.encode("utf-8")).hexdigest()[:16]


def load_encoder(model):
    folder = DATA / "models" / model
    return _accel.BPEEncoder(str(folder / "tokenizer.json"), str(folder / "sorn_mapping.json"))


def mappings():
    """The two PreparedMappings: the 256 code words of gpt2-pua, and MIXED_WORDS."""
    with open(DATA / "models" / "gpt2-pua" / "sorn_mapping.json", encoding="utf-8") as file:
        points = json.load(file)["word_to_codepoint"]
    code_words = {word: chr(point) for word, point in points.items()}
    return {
        "code": _accel.PreparedMapping(code_words, {char: word for word, char in code_words.items()}),
        "mixed": _accel.PreparedMapping(MIXED_WORDS, MIXED_REVERSE),
    }


def broken_ids(ids):
    """Every other id, so that many decoded texts hold cut UTF-8 sequences."""
    return ids[1::2]


def key(function, index, detail=""):
    """The name of one result: function, then model or mapping or parameters, then text index."""
    return f"{function}/{detail + '/' if detail else ''}{index}"


def model_results(texts):
    """Encode and decode, one text per call, with every model."""
    results = {}
    for model in MODELS:
        encoder = load_encoder(model)
        results[f"vocab_size/{model}"] = encoder.vocab_size()
        every_id = range(encoder.vocab_size() + 3)
        results[f"decode every id/{model}"] = digest(encoder.decode(every_id))
        for index, (_, text) in enumerate(texts):
            ids = encoder.encode(text)
            results[key("encode", index, model)] = digest(ids)
            results[key("decode", index, model)] = digest(encoder.decode(ids))
            results[key("decode broken", index, model)] = digest(
                encoder.decode(broken_ids(ids)))
    return results


def pua_char_ranges():
    """The code points at which is_pua_char is true, sampled, as [first, last] runs."""
    points = [p for p in range(0, 0x110000, 61) if not 0xD800 <= p < 0xE000]
    points += [0xDFFF + 1, 0xE000 - 1, 0xF8FF, 0xF8FF + 1, 0xEFFFF, 0xF0000, 0xFFFFD, 0xFFFFE,
               0xFFFFF, 0x100000, 0x10FFFD, 0x10FFFE, 0x10FFFF]
    points = sorted(set(points) - set(range(0xD800, 0xE000)))
    flags = list(map(_accel.is_pua_char, map(chr, points)))
    runs = []
    previous = False
    for point, flag in zip(points, flags):
        if flag and previous:
            runs[-1][1] = point
        elif flag:
            runs.append([point, point])
        previous = flag
    return runs


def toolkit_results(texts):
    """The text functions of the module, one text per call."""
    results = {"is_pua_char sampled runs": pua_char_ranges()}
    results["is_pua_char strings"] = list(map(_accel.is_pua_char, [
        "", "\ue000\ue000", "a", "\ue000a", "\U000f0000", "\U00100000", "\uf8ff", "\U0010fffe"]))
    prepared = mappings()
    for label, mapping in prepared.items():
        results[f"PreparedMapping/{label}"] = [len(mapping), repr(mapping)]
    for index, (_, text) in enumerate(texts):
        tokens = _accel.iter_token_strings(text)
        results[key("iter_token_strings", index)] = digest(tokens)
        words = list(dict.fromkeys(tokens))
        results[key("is_identifier", index)] = digest(
            "".join("1" if flag else "0" for flag in map(_accel.is_identifier, words)))
        results[key("split_identifier", index)] = digest(
            list(map(_accel.split_identifier, words)))
        results[key("has_secret", index)] = _accel.has_secret(text)
        for label, mapping in prepared.items():
            substituted = _accel.pretokenize_to_string(text, mapping)
            results[key("sorn_split_text", index, label)] = digest(
                _accel.sorn_split_text(text, mapping))
            results[key("pretokenize_to_string", index, label)] = digest(substituted)
            results[key("reverse_pua_substitute", index, label)] = digest(
                _accel.reverse_pua_substitute(substituted, mapping))
            results[key("reverse_pua_substitute raw", index, label)] = digest(
                _accel.reverse_pua_substitute(text, mapping))
        for weight, limit in COUNT_PARAMETERS:
            results[key("count_in_text", index, f"{weight},{limit}")] = digest(
                _accel.count_in_text(text, weight, limit))
    return results


def write_shards(texts, folder):
    """Four gzip JSON-lines shards of the corpus, byte for byte the same on every run: whole
    texts, their lines, and lines that hold no text to count."""
    lines = [json.dumps({"text": text}) for _, text in texts]
    lines += [json.dumps({"text": line, "n": n}) for n, line in
              enumerate(line for _, text in texts[:12] for line in text.splitlines())]
    lines += ['[1,2]', '"text"', "42", "null", "{}", '{"title": "x"}', '{"text": 42}',
              '{"meta": {"text": "nested"}}', "", '{"text": "a", "text": "last wins"}']
    paths = []
    for shard in range(4):
        path = os.path.join(folder, f"shard{shard}.jsonl.gz")
        data = "\n".join(lines[shard::4]).encode("utf-8") + b"\n"
        with open(path, "wb") as out:
            out.write(gzip.compress(data, compresslevel=6, mtime=0))
        paths.append(path)
    return paths


def batch_results(texts, shard_paths):
    """The batch calls on the whole corpus, run in a child with SORN_NUM_THREADS set."""
    results = {}
    strings = [text for _, text in texts]

    def per_text(function, values, detail=""):
        for index, value in enumerate(values):
            results[key(function, index, detail)] = digest(value)

    for model in MODELS:
        encoder = load_encoder(model)
        ids_list = encoder.encode_batch(strings)
        per_text("encode_batch", ids_list, model)
        per_text("decode_batch", encoder.decode_batch(ids_list), model)
        per_text("decode_batch broken", encoder.decode_batch(list(map(broken_ids, ids_list))),
                 model)
        results[f"encode_batch one item/{model}"] = digest(encoder.encode_batch(strings[-1:]))
    for label, mapping in mappings().items():
        substituted = _accel.pretokenize_batch(strings, mapping)
        per_text("pretokenize_batch", substituted, label)
        per_text("reverse_pua_batch", _accel.reverse_pua_batch(substituted, mapping), label)
        per_text("reverse_pua_batch raw", _accel.reverse_pua_batch(strings, mapping), label)
    for weight, limit in COUNT_PARAMETERS:
        results[f"count_frequencies/{weight},{limit}/all shards"] = digest(
            _accel.count_frequencies(shard_paths, weight, limit))
        for index, path in enumerate(shard_paths):
            results[f"count_frequencies/{weight},{limit}/shard {index}"] = digest(
                _accel.count_frequencies([path], weight, limit))
    results["count_frequencies/1.0,64/shards twice"] = digest(
        _accel.count_frequencies(shard_paths + shard_paths[::-1], 1.0, 64))
    return results


# Batch calls are checked against the one-text call of the same key.
BATCH_TWINS = {"encode_batch": "encode", "decode_batch": "decode",
               "decode_batch broken": "decode broken", "pretokenize_batch": "pretokenize_to_string",
               "reverse_pua_batch": "reverse_pua_substitute",
               "reverse_pua_batch raw": "reverse_pua_substitute raw"}


def start_batch_children(shard_paths):
    """One child per worker count: the pool reads SORN_NUM_THREADS once per process."""
    children = {}
    for workers in WORKER_COUNTS:
        env = {**os.environ, "SORN_NUM_THREADS": str(workers)}
        children[workers] = subprocess.Popen(
            [sys.executable, str(pathlib.Path(__file__).resolve()), "batch", *shard_paths], env=env,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return children


def collect_batch_children(children, problems):
    """The results of the first child; each difference between the children is a problem."""
    outputs = {}
    for workers, child in children.items():
        out, err = child.communicate(timeout=CHILD_TIMEOUT)
        if child.returncode != 0:
            problems.append(f"batch child with {workers} workers exited with {child.returncode}: "
                            f"{err.strip()[-2000:]}")
            continue
        outputs[workers] = json.loads(out)
        sys.stderr.write(err)
    if not outputs:
        return {}
    first_workers, first = next(iter(outputs.items()))
    for workers, other in outputs.items():
        for name in sorted(first.keys() | other.keys()):
            if first.get(name) != other.get(name):
                problems.append(f"batch with {workers} workers differs from {first_workers} "
                                f"workers: {name}: {other.get(name)!a} != {first.get(name)!a}")
    return first


EXIT_CHILD = textwrap.dedent(
    """
    import sys, threading, time
    sys.path.insert(0, {here!r})
    import cross_check
    from sorn_tokenizer import _accel

    encoder = cross_check.load_encoder("gpt2")
    line = "def getValue(self, x):\\n    return self._value + x  # getValue\\n"
    texts = [line * (1 + i % 7) for i in range(200)]
    shards = {shards!r}

    class Index:
        def __init__(self, value):
            self.value = value

        def __index__(self):
            return self.value

    index_ids = [Index(i) for i in encoder.encode(line * 50)]
    calls = [lambda: encoder.encode_batch(texts), lambda: encoder.encode_batch(texts),
             lambda: _accel.count_frequencies(shards, 0.5, 64),
             lambda: encoder.decode(index_ids)]
    started = [threading.Event() for _ in calls]

    def loop(call, event):
        while True:
            call()
            event.set()

    for call, event in zip(calls, started):
        threading.Thread(target=loop, args=(call, event), daemon=True).start()
    if not all(event.wait(60) for event in started):
        sys.exit("a call did not return within 60 s, or raised")
    time.sleep(0.2)
    """
)


def start_exit_children(shard_paths):
    script = EXIT_CHILD.format(here=str(pathlib.Path(__file__).resolve().parent),
                               shards=shard_paths)
    env = {**os.environ, "SORN_NUM_THREADS": "4"}
    return [subprocess.Popen([sys.executable, "-c", script], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True) for _ in range(EXIT_RUNS)]


def collect_exit_children(children, problems):
    for run, child in enumerate(children):
        _, err = child.communicate(timeout=CHILD_TIMEOUT)
        if child.returncode != 0:
            signal = f" (signal {-child.returncode})" if child.returncode < 0 else ""
            problems.append(f"interpreter exit run {run}: exit status {child.returncode}{signal}"
                            + (f": {err.strip()[-2000:]}" if err.strip() else ""))


class Timer:
    def __init__(self):
        self.start = self.last = time.perf_counter()

    def lap(self, part):
        now = time.perf_counter()
        print(f"cross check: {part}: {now - self.last:.2f} s", file=sys.stderr)
        self.last = now


def compute():
    """All results as stored in the file, and the problems found within this run."""
    timer = Timer()
    problems = []
    texts = corpus()
    results = {key("corpus", index): [name, digest(text)]
               for index, (name, text) in enumerate(texts)}
    results["corpus size"] = sum(len(text.encode("utf-8")) for _, text in texts)
    with tempfile.TemporaryDirectory() as folder:
        shard_paths = write_shards(texts, folder)
        timer.lap(f"corpus of {len(texts)} texts, {results['corpus size']} bytes, and shards")
        # The children run while this process makes the one-text calls.
        batch_children = start_batch_children(shard_paths)
        exit_children = start_exit_children(shard_paths)
        results.update(model_results(texts))
        timer.lap("encode and decode, one text per call")
        results.update(toolkit_results(texts))
        timer.lap("text functions")
        batch = collect_batch_children(batch_children, problems)
        timer.lap(f"batches on {WORKER_COUNTS} workers (wait for the children)")
        collect_exit_children(exit_children, problems)
        timer.lap(f"interpreter exit with daemon threads in calls, {EXIT_RUNS} runs")
    for name, value in batch.items():
        function, rest = name.split("/", 1)
        twin = f"{BATCH_TWINS[function]}/{rest}" if function in BATCH_TWINS else None
        if twin is not None and results.get(twin) != value:
            problems.append(f"{name}: {value!a} != one-text call {results.get(twin)!a}")
    results.update(batch)
    # Stored and recomputed results are compared in their JSON form (lists, not tuples).
    results = json.loads(json.dumps(results, ensure_ascii=False, sort_keys=True))
    print(f"cross check: total {time.perf_counter() - timer.start:.2f} s", file=sys.stderr)
    return results, problems


def text_names(results):
    """The corpus name of each text index."""
    return {name.split("/")[1]: value[0] for name, value in results.items()
            if name.startswith("corpus/")}


def compare(expected, results):
    """One line per result that differs, naming the text of a per-text result."""
    texts = {**text_names(expected), **text_names(results)}
    mismatches = []
    for name in sorted(expected.keys() | results.keys()):
        index = name.rsplit("/", 1)[-1]
        where = f"{name} (text {index}: {texts[index]})" if index in texts else name
        if name not in results:
            mismatches.append(f"{where}: expected {expected[name]!a}, not computed here")
        elif name not in expected:
            mismatches.append(f"{where}: computed {results[name]!a}, not in the expected file")
        elif expected[name] != results[name]:
            mismatches.append(f"{where}: expected {expected[name]!a}, got {results[name]!a}")
    return mismatches


def main(argv):
    if len(argv) >= 1 and argv[0] == "batch":
        start = time.perf_counter()
        json.dump(batch_results(corpus(), argv[1:]), sys.stdout)
        print(f"cross check: batch child with SORN_NUM_THREADS={os.environ['SORN_NUM_THREADS']}: "
              f"{time.perf_counter() - start:.2f} s", file=sys.stderr)
        return 0
    if len(argv) != 2 or argv[0] not in ("write", "compare"):
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    mode, path = argv
    if mode == "compare":
        with open(path, encoding="utf-8") as file:
            expected = json.load(file)
    results, problems = compute()
    for problem in problems:
        print(f"cross check: {problem}")
    if mode == "write":
        with open(path, "w", encoding="utf-8") as out:
            json.dump(results, out, ensure_ascii=False, sort_keys=True, indent=0)
            out.write("\n")
        print(f"cross check: {len(results)} results written to {path}"
              + (f", {len(problems)} problems" if problems else ""))
        return 1 if problems else 0
    mismatches = compare(expected, results)
    for mismatch in mismatches:
        print(f"cross check: mismatch: {mismatch}")
    if mismatches or problems:
        print(f"cross check: {len(mismatches)} of {len(expected)} results differ, "
              f"{len(problems)} problems")
        return 1
    print(f"cross check: {len(results)} results match")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

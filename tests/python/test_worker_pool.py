"""The batch pool as a process sees it, each case in a fresh interpreter: its number of
threads from the environment, a caller that sleeps while the workers run its batch, a full pool
again in forked children, the worker stack size setting, and a pool whose threads cannot
start."""

import json
import os
import subprocess
import sys
import textwrap

import pytest

TESTS = os.path.dirname(__file__)
ONLINE = os.sysconf("SC_NPROCESSORS_ONLN")
TIMEOUT = 120

# Runs every kind of batch and checks it against the one-item calls; `pool_threads()` is the
# number of threads of the process after that.
PRELUDE = textwrap.dedent(
    """
    import os, sys, tempfile
    sys.path.insert(0, {tests!r})
    from hardening_fixtures import load_encoder, pua_mapping, write_shard
    from sorn_tokenizer import _accel

    mapping = pua_mapping(["get", "Value"])
    texts = ["getValue x = get(y) + 12", "def f(): return self._value"] * 400
    shards = [write_shard(tempfile.mktemp(), texts[:50]) for _ in range(3)]
    encoder = load_encoder("gpt2")

    def batches_are_right():
        right = (_accel.pretokenize_batch(texts, mapping)
                 == [_accel.pretokenize_to_string(t, mapping) for t in texts])
        right &= _accel.count_frequencies(shards, 0.5, 64) == _accel.count_frequencies(
            shards[:1] * 3, 0.5, 64)
        right &= encoder.encode_batch(texts) == [encoder.encode(t) for t in texts]
        return right

    def pool_threads():
        return len(os.listdir("/proc/self/task"))
    """
)


def run_script(body, **environment):
    """Runs PRELUDE + body in a new interpreter with the pool variables set as given (and
    unset otherwise); returns its standard output."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("SORN_")}
    env.update(environment)
    script = PRELUDE.format(tests=TESTS) + textwrap.dedent(body)
    result = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True,
                            text=True, timeout=TIMEOUT)
    assert result.returncode == 0, result.stderr
    return result.stdout.split()


BATCH_THEN_THREADS = """
    assert batches_are_right()
    print(pool_threads())
"""


@pytest.mark.parametrize("environment, workers", [
    ({"SORN_NUM_THREADS": "3"}, 3),
    ({"SORN_NUM_THREADS": "1"}, 1),
    ({"SORN_NUM_THREADS": "+2"}, 2),
    ({"SORN_NUM_THREADS": " 3"}, 3),
    ({"SORN_NUM_THREADS": "3 "}, 3),
    ({"SORN_NUM_THREADS": "\t2\n"}, 2),
    ({}, ONLINE),
    ({"SORN_NUM_THREADS": ""}, ONLINE),
    ({"SORN_NUM_THREADS": "0"}, ONLINE),
    ({"SORN_NUM_THREADS": "-2"}, ONLINE),
    ({"SORN_NUM_THREADS": "two"}, ONLINE),
    ({"SORN_NUM_THREADS": "3 4"}, ONLINE),
])
def test_pool_has_the_configured_number_of_workers_besides_the_caller(environment, workers):
    assert run_script(BATCH_THEN_THREADS, **environment) == [str(1 + workers)]


@pytest.mark.parametrize("stack_size", ["1", "1000", "16383", "16384", "20480", " 65536 ", "0",
                                        "-5", "4k", "17179869185", "99999999999999999999"])
def test_any_worker_stack_size_setting_gives_a_working_pool(stack_size):
    output = run_script(BATCH_THEN_THREADS, SORN_NUM_THREADS="2",
                        SORN_WORKER_STACK_SIZE=stack_size)
    assert output == ["3"]


# Shards whose lines nest arrays, objects and both as deep as the reader allows, counted on the
# pool, and a batch of substitutions; prints the counts and whether the batch was right.
DEEP_SHARDS = """
    import gzip, json

    def nested(depth, kinds, inner):
        for kind in reversed([kinds[i % len(kinds)] for i in range(depth)]):
            inner = [inner] if kind == "[" else {"k": inner}
        return inner

    lines = []
    for kinds in ["[", "{", "[{", "{{["]:
        lines.append(json.dumps(nested(127, kinds, "x")))
        lines.append(json.dumps({"text": "fooBar " + kinds, "deep": nested(126, kinds, 1)}))
    deep = []
    for i in range(6):
        deep.append(tempfile.mktemp())
        with gzip.open(deep[-1], "wt") as out:
            out.write("\\n".join(lines[i:] + lines[:i]))
    counts = _accel.count_frequencies(deep, 0.5, 64)
    print(json.dumps(sorted(counts.items()), separators=(",", ":")))
    print(_accel.pretokenize_batch(texts, mapping)
          == [_accel.pretokenize_to_string(t, mapping) for t in texts])
"""


def test_smallest_worker_stack_holds_the_deepest_shard_lines():
    smallest = run_script(DEEP_SHARDS, SORN_NUM_THREADS="4", SORN_WORKER_STACK_SIZE="1")
    assert smallest == run_script(DEEP_SHARDS, SORN_NUM_THREADS="4")
    counts, batch_right = smallest
    assert ["fooBar", 24] in json.loads(counts) and batch_right == "True"


# The address space of the process is capped while its first batch, an empty one, makes the
# pool: at 4,000,000 KiB, which a stack of 8 GiB cannot fit in, or just above what the process
# has mapped, which no worker stack fits in. The batches then run without the cap.
UNMAPPABLE_STACKS = """
    import resource
    with open("/proc/self/statm") as statm:
        mapped = int(statm.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
    resource.setrlimit(resource.RLIMIT_AS, ({limit}, resource.RLIM_INFINITY))
    assert _accel.pretokenize_batch([], mapping) == []
    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    assert batches_are_right()
    print(pool_threads())
"""


@pytest.mark.parametrize("limit, threads", [("4_000_000 * 1024", 3), ("mapped + (1 << 20)", 1)])
def test_a_stack_the_system_cannot_map_never_ends_the_process(limit, threads):
    body = UNMAPPABLE_STACKS.format(limit=limit)
    assert run_script(body, SORN_NUM_THREADS="2", SORN_WORKER_STACK_SIZE="8589934592") == [
        str(threads)]


SLEEPING_CALLERS = {
    "count_frequencies": """
        big = [write_shard(tempfile.mktemp(), texts * 60) for _ in range(4)]
        _accel.count_frequencies(big, 0.5, 64)  # starts the pool
        call = lambda: _accel.count_frequencies(big, 0.5, 64)
    """,
    # Long single pieces: the workers take long over each item, and the caller builds little.
    "encode_batch": """
        letters = [chr(ord("a") + i) * 300_000 for i in range(16)]
        encoder.encode_batch(["a", "b"])  # starts the pool
        call = lambda: encoder.encode_batch(letters)
    """,
}
CALLER_CPU = """
        import time
        wall, cpu = time.perf_counter(), time.thread_time()
        for _ in range(3):
            call()
        print(time.perf_counter() - wall, time.thread_time() - cpu)
"""


@pytest.mark.parametrize("call, share", [("count_frequencies", 0.2), ("encode_batch", 1 / 3)])
def test_caller_sleeps_while_the_workers_run_its_batch(call, share):
    wall, cpu = map(float, run_script(SLEEPING_CALLERS[call] + CALLER_CPU, SORN_NUM_THREADS="2"))
    assert cpu < share * wall, (cpu, wall)


# The calling thread's time ready to run but waiting for a processor, which a busy machine adds
# to the wall time of a caller that works itself.
CALLER_RUNNABLE = """
        def runnable():
            with open("/proc/thread-self/schedstat") as stat:
                return int(stat.read().split()[1]) / 1e9
        wall, cpu, ready = time.perf_counter(), time.thread_time(), runnable()
        for _ in range(3):
            call()
        print(time.perf_counter() - wall, time.thread_time() - cpu, runnable() - ready)
"""


def test_a_batch_of_one_item_runs_on_the_calling_thread():
    body = """
        import time
        call = lambda: encoder.encode_batch(["x" * 300_000])
        call()  # starts the pool
    """
    wall, cpu, ready = map(float, run_script(body + CALLER_RUNNABLE, SORN_NUM_THREADS="2"))
    assert cpu + ready > 0.5 * wall, (cpu, ready, wall)


# Every list batch against its one-item calls, over lists of 0, 1, 2 and 10,000 items, of very
# long items, and of both mixed.
BATCHES_AGAINST_SINGLE_CALLS = """
    import json, random
    rng = random.Random(5)
    short = ["".join(rng.choice(["get", "Value", " ", "x", "\\n", "(", "é", "12"])
                     for _ in range(rng.randrange(12))) for _ in range(10_000)]
    long = [texts[0] * 4000, "z" * 150_000, texts[1] * 3000]
    mixed = short[:3000] + long[:1] + short[3000:6000] + long[1:]
    wrong = []
    for batch in [[], short[:1], short[:2], short, long, mixed]:
        ids = [encoder.encode(t) for t in batch]
        substituted = [_accel.pretokenize_to_string(t, mapping) for t in batch]
        checks = [
            encoder.encode_batch(batch) == ids,
            encoder.decode_batch(ids) == [encoder.decode(i) for i in ids],
            _accel.pretokenize_batch(batch, mapping) == substituted,
            _accel.reverse_pua_batch(substituted, mapping)
            == [_accel.reverse_pua_substitute(t, mapping) for t in substituted],
        ]
        wrong += [(len(batch), k) for k, right in enumerate(checks) if not right]
    print(json.dumps(wrong))
"""


@pytest.mark.parametrize("workers", ["1", "2", "3", "8"])
def test_batches_equal_single_calls_on_any_pool(workers):
    assert run_script(BATCHES_AGAINST_SINGLE_CALLS,
                      SORN_NUM_THREADS=workers) == ["[]"]


FORKS = {
    "os.fork": """
        pid = os.fork()
        if pid == 0:
            os._exit(0 if full_pool_works() else 1)
        print(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
    """,
    "multiprocessing": """
        import multiprocessing
        context = multiprocessing.get_context("fork")
        receiver, sender = context.Pipe(duplex=False)
        child = context.Process(target=lambda: sender.send(full_pool_works()))
        child.start()
        works = receiver.recv()
        child.join()
        print(0 if works and child.exitcode == 0 else 1)
    """,
    "grandchild": """
        pid = os.fork()
        if pid == 0:
            if not full_pool_works():
                os._exit(1)
            grandchild = os.fork()
            if grandchild == 0:
                os._exit(0 if full_pool_works() else 1)
            os._exit(os.waitstatus_to_exitcode(os.waitpid(grandchild, 0)[1]))
        print(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
    """,
}


@pytest.mark.parametrize("how", FORKS)
def test_forked_child_gets_a_full_pool(how):
    body = """
        assert batches_are_right()
        parent_threads = pool_threads()

        def full_pool_works():
            return batches_are_right() and pool_threads() == parent_threads
    """ + FORKS[how]
    assert run_script(body, SORN_NUM_THREADS="3") == ["0"]

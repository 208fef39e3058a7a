"""The quickstart example: every printed line is labelled, and its output is the same each run."""

import ast
import pathlib
import re
import subprocess
import sys

QUICKSTART = pathlib.Path(__file__).resolve().parents[2] / "examples" / "quickstart.py"
LABEL = re.compile(r"[A-Za-z][A-Za-z0-9 ,'\\-]*: ")


def run_quickstart():
    result = subprocess.run(
        [sys.executable, str(QUICKSTART)], capture_output=True, text=True, timeout=120, check=True
    )
    return result.stdout.splitlines()


def test_output_is_labelled_and_repeatable():
    lines = run_quickstart()
    assert [line for line in lines if not LABEL.match(line)] == []
    assert run_quickstart() == lines
    (frequencies,) = [line for line in lines if line.startswith("shard frequencies")]
    top = ast.literal_eval(frequencies.split(": ", 1)[1])
    assert top == sorted(top, key=lambda item: (-item[1], item[0]))

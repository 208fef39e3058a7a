"""Instances made by a replaced __new__ hold no native payload: every entry refuses them."""

import subprocess
import sys

import pytest

# Runs in a child process: a crash must not take pytest down, and the replaced __new__ must not
# reach the other tests.
SCRIPT = """
import sys
from sorn_tokenizer import _accel

for cls in (_accel.PreparedMapping, _accel.BPEEncoder):
    cls.__new__ = staticmethod(lambda c, *a: object.__new__(c))
mapping = _accel.PreparedMapping()
encoder = _accel.BPEEncoder()
try:
    eval(sys.argv[1])
except Exception as error:
    print(type(error).__name__, error)
else:
    print("no error")
"""

MAPPING_ENTRIES = [
    "len(mapping)",
    "repr(mapping)",
    "bool(mapping)",
    "_accel.sorn_split_text('get x', mapping)",
    "_accel.pretokenize_to_string('get x', mapping)",
    "_accel.pretokenize_batch(['get', 'x'], mapping)",
    "_accel.reverse_pua_substitute('\\ue000', mapping)",
    "_accel.reverse_pua_batch(['\\ue000', 'x'], mapping)",
]
ENCODER_ENTRIES = [
    "encoder.encode('a')",
    "encoder.encode_batch(['a', 'b'])",
    "encoder.decode([1])",
    "encoder.decode_batch([[1], [2]])",
    "encoder.vocab_size()",
]


@pytest.mark.parametrize(
    "expression,class_name",
    [(entry, "PreparedMapping") for entry in MAPPING_ENTRIES]
    + [(entry, "BPEEncoder") for entry in ENCODER_ENTRIES],
)
def test_entry_refuses_instance_without_payload(expression, class_name):
    result = subprocess.run(
        [sys.executable, "-c", SCRIPT, expression], capture_output=True, text=True, timeout=60
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout == (
        f"ValueError {class_name} instance was not initialised by its constructor\n"
    )

"""Module entry: registration, re-import, classes and the one-interpreter rule."""

import gc
import importlib
import subprocess
import sys
import weakref

import pytest

from sorn_tokenizer import _accel

FULL_ALL = [
    "__build_tag__",
    "PreparedMapping",
    "BPEEncoder",
    "iter_token_strings",
    "is_identifier",
    "split_identifier",
    "is_pua_char",
    "sorn_split_text",
    "pretokenize_to_string",
    "pretokenize_batch",
    "reverse_pua_substitute",
    "reverse_pua_batch",
    "count_in_text",
    "count_frequencies",
    "has_secret",
]
CLASS_NAMES = ["PreparedMapping", "BPEEncoder"]
FUNCTION_NAMES = FULL_ALL[3:]


def registered(names):
    return [name for name in names if hasattr(_accel, name)]


def test_build_tag():
    assert _accel.__build_tag__ == "sorn-core 1.0.1"


def test_all_lists_registered_names_in_registration_order():
    assert _accel.__all__ == registered(FULL_ALL)
    assert _accel.__all__[0] == "__build_tag__"
    for name in _accel.__all__:
        assert hasattr(_accel, name)


@pytest.mark.xfail(
    len(registered(FULL_ALL)) < len(FULL_ALL), reason="not every entry is registered yet"
)
def test_all_holds_all_fifteen_names():
    assert _accel.__all__ == FULL_ALL


def test_module_docstring_is_empty():
    assert _accel.__doc__ == ""


def test_reimport_after_removal_gives_same_module():
    module = sys.modules.pop("sorn_tokenizer._accel")
    try:
        again = importlib.import_module("sorn_tokenizer._accel")
        assert again is module
        assert again.__all__ == registered(FULL_ALL)
    finally:
        sys.modules["sorn_tokenizer._accel"] = module


@pytest.mark.parametrize("name", registered(FUNCTION_NAMES))
def test_functions_are_bound_to_the_module(name):
    function = getattr(_accel, name)
    assert function.__self__ is _accel
    assert function.__module__ == _accel.__name__
    assert function.__name__ == name


@pytest.mark.parametrize("name", registered(CLASS_NAMES))
def test_class_names(name):
    cls = getattr(_accel, name)
    assert cls.__module__ == "sorn_tokenizer._accel"
    assert cls.__name__ == name
    assert cls.__qualname__ == name


@pytest.mark.parametrize("name", registered(CLASS_NAMES))
def test_classes_cannot_be_subclassed(name):
    cls = getattr(_accel, name)
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})


def test_instances_take_no_attributes_and_no_weak_references():
    instance = _accel.PreparedMapping({}, {})
    with pytest.raises(AttributeError):
        instance.extra = 1
    with pytest.raises(TypeError):
        weakref.ref(instance)
    assert not hasattr(instance, "__dict__")
    assert not gc.is_tracked(instance)


SUBINTERPRETER_CODE = """
try:
    import sorn_tokenizer._accel
except ImportError as error:
    print("ImportError:", error)
else:
    print("imported")
"""

# Python 3.13 renamed the module; its "legacy" interpreters share the lock, as older ones did,
# so that the import reaches the module's own check.
SUBINTERPRETER_SCRIPT = f"""
try:
    import _interpreters as interpreters
    second = interpreters.create("legacy")
except ImportError:
    import _xxsubinterpreters as interpreters
    second = interpreters.create()
import sorn_tokenizer._accel
interpreters.run_string(second, {SUBINTERPRETER_CODE!r})
"""


def test_second_interpreter_import_raises_import_error():
    result = subprocess.run(
        [sys.executable, "-c", SUBINTERPRETER_SCRIPT],
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("ImportError:"), result.stdout
    assert "sub-interpreters" in result.stdout


def test_extension_exports_only_its_entry():
    result = subprocess.run(
        ["nm", "-D", "--defined-only", _accel.__file__],
        capture_output=True,
        text=True,
        check=True,
    )
    names = [line.split()[-1] for line in result.stdout.splitlines() if line.strip()]
    assert names == ["PyInit__accel"]

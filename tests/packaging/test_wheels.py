"""The wheels in dist/ (scripts/wheel) run on old Linux systems of both architectures: each one's
module loads nothing beyond glibc and libgcc_s.so.1, needs no glibc newer than its tag says,
unwinds with the system's libgcc_s, and exports only its entry."""

import pathlib
import re
import shutil
import subprocess
import zipfile

import pytest

PROJECT = pathlib.Path(__file__).resolve().parents[2]
WHEELS = sorted((PROJECT / "dist").glob("*.whl"))
ALLOWED_LIBRARIES = {"libc.so.6", "libm.so.6", "libpthread.so.0", "libdl.so.2", "libgcc_s.so.1",
                     "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1"}

pytestmark = pytest.mark.skipif(not WHEELS or not shutil.which("readelf"),
                                reason="needs the wheels of scripts/wheel and binutils")


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


@pytest.fixture(scope="module", params=WHEELS, ids=lambda wheel: wheel.name)
def module(request, tmp_path_factory):
    """The wheel's tag and its extracted module."""
    folder = tmp_path_factory.mktemp("wheel")
    with zipfile.ZipFile(request.param) as wheel:
        name = next(n for n in wheel.namelist() if re.search(r"_accel.*\.so$", n))
        wheel.extract(name, folder)
    return request.param.name, folder / name


def glibc_version(text):
    return tuple(int(part) for part in text.split("."))


def test_both_architectures_are_built():
    assert [re.search(r"manylinux_\d+_\d+_(\w+)\.whl$", w.name)[1] for w in WHEELS] == \
        ["aarch64", "x86_64"]


def test_tag_is_manylinux_2_28_or_older_and_the_module_needs_no_newer_glibc(module):
    wheel, path = module
    tag = re.search(r"manylinux_(\d+)_(\d+)_", wheel)
    assert tag, wheel
    floor = (int(tag[1]), int(tag[2]))
    assert floor <= (2, 28)
    versions = re.findall(r"GLIBC_([\d.]+)", run("readelf", "-V", "--wide", str(path)))
    assert max(map(glibc_version, versions)) <= floor


def test_module_loads_only_glibc_and_libgcc_s_and_no_cxx_runtime(module):
    _, path = module
    dynamic = run("readelf", "-d", "--wide", str(path))
    needed = set(re.findall(r"\(NEEDED\).*\[(.+)\]", dynamic))
    assert "libgcc_s.so.1" in needed
    assert needed <= ALLOWED_LIBRARIES, needed
    assert not re.search(r"GLIBCXX|CXXABI", run("readelf", "-V", "--wide", str(path)))


def test_module_exports_only_its_entry_and_unwinds_with_libgcc_s(module):
    _, path = module
    defined = run("nm", "-D", "--defined-only", str(path)).split()
    assert [name for name in defined if not re.fullmatch(r"[0-9a-f]+|[A-Za-z]", name)] == \
        ["PyInit__accel"]
    undefined = run("nm", "-D", "--undefined-only", str(path))
    assert re.search(r"\b_Unwind_Resume@GCC_3\.0\b", undefined), undefined
    # A second unwinder linked in would meet libgcc_s's in the unwinding that ends a thread.
    symbols = subprocess.run(["nm", str(path)], capture_output=True, text=True).stdout
    local_unwinder = re.findall(r" [tTdDbB] (_Unwind_\w+|__unw_\w+)", symbols)
    assert not local_unwinder


def test_module_is_stripped(module):
    _, path = module
    sections = set(re.findall(r"\]\s+(\.\S+)", run("readelf", "-S", "--wide", str(path))))
    assert not sections & {".symtab", ".debug_info"}, sections

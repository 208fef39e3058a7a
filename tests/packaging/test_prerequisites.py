"""The build's configure step stops at once, with one message, when a prerequisite is missing."""

import pathlib
import shutil
import subprocess

import pytest

PROJECT = pathlib.Path(__file__).resolve().parents[2]

# The CMake package to hide, and what the message must name for it: the piece, its Debian and
# its Fedora package.
MISSING = [
    ("absl", "Abseil", "libabsl-dev", "abseil-cpp-devel"),
    ("ZLIB", "zlib", "zlib1g-dev", "zlib-devel"),
    ("Python", "Python headers", "python3-dev", "python3-devel"),
]

# What the C++ tests alone add: the module's build goes on without them.
MISSING_FOR_TESTS = [
    ("RE2", "RE2, for the C++ tests", "libre2-dev", "re2-devel"),
    ("GTest", "GoogleTest, for the C++ tests", "libgtest-dev", "gtest-devel"),
]


def configure(tmp_path, *hidden, tests=False):
    cmake = shutil.which("cmake")
    assert cmake, "cmake is needed to configure the build"
    hide = [f"-DCMAKE_DISABLE_FIND_PACKAGE_{package}=ON" for package in hidden]
    return subprocess.run(
        [cmake, "-S", str(PROJECT), "-B", str(tmp_path / "build"), "-G", "Ninja",
         f"-DSORN_BUILD_TESTS={'ON' if tests else 'OFF'}", *hide],
        capture_output=True,
        text=True,
        timeout=300,
    )


@pytest.mark.parametrize(
    "package, piece, debian, fedora, tests",
    [(*row, False) for row in MISSING] + [(*row, True) for row in MISSING_FOR_TESTS],
)
def test_a_missing_prerequisite_stops_the_build_naming_its_packages(
    tmp_path, package, piece, debian, fedora, tests
):
    result = configure(tmp_path, package, tests=tests)
    assert result.returncode != 0
    assert result.stderr.count("CMake Error") == 1, result.stderr
    message = " ".join(result.stderr.split())
    for name in (piece, debian, fedora):
        assert name in message, message
    assert not (tmp_path / "build" / "build.ninja").exists()


def test_every_missing_prerequisite_is_named_in_one_message(tmp_path):
    every = MISSING + MISSING_FOR_TESTS
    result = configure(tmp_path, *(row[0] for row in every), tests=True)
    assert result.stderr.count("CMake Error") == 1, result.stderr
    message = " ".join(result.stderr.split())
    for _, piece, debian, fedora in every:
        for name in (piece, debian, fedora):
            assert name in message, message


def test_the_build_configures_when_nothing_is_missing(tmp_path):
    result = configure(tmp_path)
    assert result.returncode == 0, result.stderr


def test_the_module_builds_without_what_only_the_tests_need(tmp_path):
    result = configure(tmp_path, *(row[0] for row in MISSING_FOR_TESTS))
    assert result.returncode == 0, result.stderr
    assert "libre2" not in (tmp_path / "build" / "build.ninja").read_text()

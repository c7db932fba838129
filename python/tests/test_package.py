"""Where the library is found, and the package's documentation."""

from __future__ import annotations

import inspect
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import rq71

PACKAGE = Path(rq71.__file__).resolve().parent
BUILT = Path(rq71.library()._name).resolve()  # the library these tests run on


def _run(code: str, env: dict[str, str], package_parent: Path) -> subprocess.CompletedProcess[str]:
    clean = {k: v for k, v in os.environ.items() if k not in ("RQ71_C_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    clean.update(env, PYTHONPATH=str(package_parent), PYTHONDONTWRITEBYTECODE="1")
    # Run from the package's parent: "python -c" looks in the working folder first.
    return subprocess.run(
        [sys.executable, "-c", code], env=clean, cwd=package_parent, capture_output=True, text=True, timeout=60
    )


def _installed_elsewhere() -> bool:
    probe = "import ctypes\nfor n in ('libRQ71_C.so.1', 'libRQ71_C.so'):\n try: ctypes.CDLL(n); print(n)\n except OSError: pass"
    return bool(subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True).stdout.strip())


@pytest.fixture
def outside(tmp_path: Path) -> Path:
    """A copy of the package outside the source tree, and a folder holding
    the library under its versioned runtime name only."""
    shutil.copytree(PACKAGE, tmp_path / "site" / "rq71", ignore=shutil.ignore_patterns("__pycache__"))
    (tmp_path / "lib").mkdir()
    (tmp_path / "lib" / "libRQ71_C.so.1").symlink_to(BUILT)
    return tmp_path


LOADED = "import rq71; print(rq71.library()._name)"


def test_library_from_the_variable_first(outside: Path) -> None:
    # The variable wins over an installed library.
    done = _run(LOADED, {"RQ71_C_LIBRARY": str(BUILT), "LD_LIBRARY_PATH": str(outside / "lib")}, outside / "site")
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == str(BUILT)


def test_missing_library_named_by_the_variable(outside: Path) -> None:
    done = _run(LOADED, {"RQ71_C_LIBRARY": str(outside / "nothing.so")}, outside / "site")
    assert done.returncode != 0
    assert "LibraryNotFoundError" in done.stderr and "nothing.so" in done.stderr


@pytest.mark.skipif(_installed_elsewhere(), reason="the library is installed on this machine")
def test_installed_library_by_its_versioned_name(outside: Path) -> None:
    done = _run(LOADED, {"LD_LIBRARY_PATH": str(outside / "lib")}, outside / "site")
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "libRQ71_C.so.1"


@pytest.mark.skipif(_installed_elsewhere(), reason="the library is installed on this machine")
def test_no_library_anywhere(outside: Path) -> None:
    # Importing and reading the documentation need no library; opening does.
    code = "import rq71, pydoc; pydoc.render_doc(rq71.Reader); rq71.library()"
    done = _run(code, {}, outside / "site")
    assert done.returncode != 0
    last = done.stderr.strip().splitlines()[-1]
    assert last.startswith("rq71.errors.LibraryNotFoundError")
    for place in ("RQ71_C_LIBRARY", "libRQ71_C.so.1", "libRQ71_C.so", "not in the source tree"):
        assert place in last


def test_library_from_the_build_tree() -> None:
    tree = PACKAGE.parent.parent / "build" / "readerlib"
    if not (tree / "libRQ71_C.so").exists():
        pytest.skip("no build/ in the source tree")
    if _installed_elsewhere():
        pytest.skip("the library is installed on this machine")
    done = _run(LOADED, {}, PACKAGE.parent)
    assert done.returncode == 0, done.stderr
    assert Path(done.stdout.strip()).parent == tree


def test_every_public_name_is_documented() -> None:
    missing = []
    for name in rq71.__all__:
        item = getattr(rq71, name)
        if not (inspect.isclass(item) or inspect.isfunction(item) or inspect.ismodule(item)):
            continue
        if not inspect.getdoc(item):
            missing.append(name)
        if inspect.isclass(item):
            for member, value in vars(item).items():
                if member.startswith("_") or not callable(value) and not isinstance(value, (property, classmethod)):
                    continue
                if not inspect.getdoc(getattr(item, member)):
                    missing.append(f"{name}.{member}")
    assert missing == []


def test_help_lists_every_command() -> None:
    text = subprocess.run(
        [sys.executable, "-c", "import rq71; help(rq71.Reader)"],
        env={**os.environ, "PYTHONPATH": str(PACKAGE.parent), "PAGER": "cat"},
        capture_output=True, text=True, timeout=60,
    ).stdout
    commands = [name for name, _ in inspect.getmembers(rq71.Reader, inspect.isfunction) if not name.startswith("_")]
    assert len(commands) > 40
    for name in commands + ["serial", "tcp", "auto"]:
        assert f"{name}(" in text, name

"""The type stubs agree with the runtime, and the examples pass a strict type check.

Runs where mypy is installed (CPython's test requirements); skipped elsewhere.
"""

import pathlib
import subprocess
import sys

import pytest

pytest.importorskip("mypy")

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent


def run(args, cwd):
    # From a folder outside the source tree, so that the installed package (with the compiled
    # module beside its stubs) is what gets checked.
    result = subprocess.run(
        [sys.executable, "-m", *args], capture_output=True, text=True, timeout=600, cwd=cwd
    )
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout


def test_stubs_match_the_runtime(tmp_path):
    allowlist = HERE / "stubtest-allowlist.txt"
    out = run(["mypy.stubtest", "trackgeom", "--allowlist", str(allowlist)], tmp_path)
    assert "Success" in out


def test_examples_and_stub_cases_pass_strict_mypy(tmp_path):
    # Every example that exists (other examples may come and go), and the cases that the stubs
    # must accept or refuse (stub_cases.py beside this file marks refusals with `# type: ignore[...]`).
    examples = sorted(str(p) for p in (ROOT / "examples").rglob("*.py"))
    out = run(
        [
            "mypy",
            "--strict",
            "--no-incremental",
            "--cache-dir",
            str(tmp_path / "cache"),
            str(HERE / "stub_cases.py"),
            *examples,
        ],
        tmp_path,
    )
    assert out.startswith("Success")

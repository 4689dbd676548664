"""The examples run as a new user would run them, with and without matplotlib."""

import os
import pathlib
import re
import subprocess
import sys

import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def run_example(script, *args, block=(), cwd):
    # `block` hides modules, as if they were not installed.
    code = (
        "import runpy, sys\n"
        f"for name in {list(block)!r}: sys.modules[name] = None\n"
        f"sys.argv = [{str(script)!r}] + {list(args)!r}\n"
        f"runpy.run_path({str(script)!r}, run_name='__main__')\n"
    )
    result = subprocess.run(
        [sys.executable, "-c", code], capture_output=True, text=True, timeout=300, cwd=cwd
    )
    assert result.returncode == 0, result.stderr
    return result


def test_quickstart_without_matplotlib_prints_text_only(tmp_path):
    result = run_example(EXAMPLES / "quickstart.py", block=["matplotlib"], cwd=tmp_path)
    assert "length 15.7039" in result.stdout
    assert "matplotlib is not installed" in result.stdout
    assert "Path2D {" not in result.stdout  # no internal dump of a path
    assert result.stderr == ""
    assert list(tmp_path.iterdir()) == []


def test_quickstart_draws_one_picture(tmp_path):
    pytest.importorskip("matplotlib")
    result = run_example(EXAMPLES / "quickstart.py", "lane.png", cwd=tmp_path)
    assert "picture written to lane.png" in result.stdout
    assert result.stderr == ""  # no warnings from matplotlib either
    assert [p.name for p in tmp_path.iterdir()] == ["lane.png"]
    assert (tmp_path / "lane.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_fleet_on_a_process_pool(tmp_path):
    # A small fleet, without tqdm: plain progress on standard error, results on standard output.
    result = run_example(
        EXAMPLES / "fleet.py",
        "--trips",
        "60",
        "--batch",
        "20",
        "--workers",
        "1",
        "2",
        block=["tqdm"],
        cwd=tmp_path,
    )
    lines = result.stdout.splitlines()
    assert lines[0] == "60 trips of 200 points in batches of 20; " + lines[0].split("; ")[1]
    assert [line.split(":")[0] for line in lines if "trips/s" in line] == [
        "process pool, 1 worker",
        "process pool, 2 workers",
    ]
    assert sum("60 trips, " in line and "0 not smoothed" in line for line in lines) == 2
    assert lines[-1].startswith("speed-up from 1 to 2 workers: ")
    assert "60/60 trips" in result.stderr


def test_readme_example_runs_and_draws_its_picture(tmp_path):
    pytest.importorskip("matplotlib")
    readme = (EXAMPLES.parent / "README.md").read_text(encoding="utf-8")
    [code] = re.findall(r"```python\n(.*?)```", readme, re.S)
    script = tmp_path / "readme_example.py"
    script.write_text("import matplotlib\nmatplotlib.use('Agg')\n" + code, encoding="utf-8")
    result = run_example(script, cwd=tmp_path)
    assert result.stdout.startswith("length: ") and result.stderr == ""
    assert (tmp_path / "lane.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    # The picture the README shows is in the repository.
    assert (EXAMPLES.parent / "docs" / "_static" / "readme-lane.png").is_file()


def test_build_docs_takes_a_relative_interpreter_and_fails_when_it_builds_nothing(tmp_path):
    # An interpreter given by a path relative to where the command runs, which lacks the docs
    # tools (-S: no site-packages): the script must find it, say what is missing and fail.
    fake = tmp_path / "env" / "bin" / "python"
    fake.parent.mkdir(parents=True)
    fake.write_text(f'#!/bin/sh\nexec "{sys.executable}" -S "$@"\n')
    fake.chmod(0o755)
    script = EXAMPLES.parent / "scripts" / "build-docs"
    result = subprocess.run(
        [str(script)],
        env={**os.environ, "PYTHON": "env/bin/python"},
        cwd=tmp_path,
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert result.returncode == 1
    assert "docs: not built: " + str(fake) + " lacks sphinx" in result.stderr

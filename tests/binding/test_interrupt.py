"""Ctrl-C stops long calls: SIGINT sent while a long call runs raises KeyboardInterrupt soon,
and the path the call worked on is left as it was (its caches filled entirely or not at all).

Each call runs in a child interpreter, which the test interrupts from outside. The bound on the
delay is generous on purpose (a loaded machine); bench/bench_interrupt.py measures it."""

import os
import platform
import signal
import subprocess
import sys
import tempfile
import time

import numpy as np

import pytest

SETUP = """\
import time
import numpy as np
from trackgeom import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod

def noisy_circle(n):
    a = np.linspace(0.0, 200.0 * np.pi, n)
    noise = np.random.default_rng(0).normal(0.0, 0.05, (n, 2))
    return np.column_stack([100.0 * np.cos(a), 100.0 * np.sin(a)]) + noise
"""

# (setup, call): each call runs for seconds on its own (measured at 1.6 to 10 s here on CPython,
# longer on PyPy), so that an interrupt that waits for its end fails the bound below. `p`, when the
# setup makes one, is compared afterwards with a fresh copy.
CASES = {
    "circle-fit-curvature": (
        "p = Path2D(points=noisy_circle(3_000_000))",
        "p.compute_circle_fit_curvature(0.01)",
    ),
    "circle-segments": (
        "p = Path2D(points=noisy_circle(3_000_000))",
        "p.find_circle_segments(0, 3_000_000, 0.01)",
    ),
    "resampling": (
        "p = Path2D(points=noisy_circle(1_000_000))",
        "p.resampled_path(ResamplingMethod.by_number_points(30_000_000), InterpolationMethod.Cubic)",
    ),
    "chaikin": ("p = Path2D(points=noisy_circle(1_000_000))", "p.smoothed_path_chaikin(6)"),
    "point-order": (
        "p = Path2D(points=noisy_circle(20_000_000))",
        "p.repair_corrupted_point_order(0.5)",
    ),
    # Item by item: numbers that are neither floats nor ints, converted one at a time.
    "item-conversion": (
        "from decimal import Decimal; x = [Decimal('0.5')] * 10_000_000",
        "Path2D(x=x, y=x)",
    ),
    "list-building": ("p = Path2D(points=noisy_circle(3_000_000))", "p.points"),
    "repr": ("p = Path2D(points=noisy_circle(3_000_000))", "repr(p)"),
    "elastic-band": (
        "p = Path2D(points=noisy_circle(1_000_000))",
        "p.smoothed_path_elastic_band(0.1, ElasticBandMethod.SquareBounds)",
    ),
    # 100 turns of one circle: every point is near 100 stretches of the path.
    "frenet-locate": (
        "from trackgeom.frenet import FrenetFrame; p = Path2D(points=noisy_circle(1_000_000)); "
        "f = FrenetFrame(p); q = noisy_circle(3_000_000)",
        "f.locate(q)",
    ),
}

CHILD = """\
import signal, sys
# A child started from a shell without job control inherits SIGINT ignored; take it back.
signal.signal(signal.SIGINT, signal.default_int_handler)
{setup}
fresh = Path2D(points=p.points_np) if "p" in globals() else None
print("ready", flush=True)
started = time.time()
try:
    {call}
except KeyboardInterrupt:
    stopped = time.time()
    if fresh is not None:
        assert np.array_equal(p.points_np, fresh.points_np), "points changed"
        assert p.length == fresh.length, "length changed"
        assert np.array_equal(p.curvature_np, fresh.curvature_np, equal_nan=True), "curvature changed"
        assert np.array_equal(p.orientation_np, fresh.orientation_np), "orientation changed"
    print("interrupted", stopped, flush=True)
else:
    print("finished", time.time() - started, flush=True)
"""


def interrupt_latency(setup, call, delay=0.3):
    """Runs `call` in a child, sends it SIGINT `delay` seconds into the call, and returns the
    seconds from the signal to the KeyboardInterrupt inside the child."""
    code = CHILD.format(setup=SETUP + setup, call=call)
    child = subprocess.Popen(
        [sys.executable, "-c", code],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        cwd=tempfile.gettempdir(),
    )
    try:
        line = child.stdout.readline()
        assert line.strip() == "ready", child.stderr.read()
        time.sleep(delay)
        sent = time.time()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=300)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 0, err[-3000:]
    words = out.split()
    assert words[0] == "interrupted", f"the call was not interrupted: {out} {err[-2000:]}"
    return float(words[1]) - sent


@pytest.mark.skipif(os.name != "posix", reason="needs POSIX signals")
@pytest.mark.parametrize("name", CASES.keys())
def test_ctrl_c_stops_long_calls(name):
    if name == "list-building" and platform.python_implementation() == "PyPy":
        pytest.skip("PyPy builds result lists in Python code, fast and stopped by PyPy itself")
    setup, call = CASES[name]
    latency = interrupt_latency(setup, call)
    assert latency < 1.0, f"KeyboardInterrupt came {latency:.2f} s after SIGINT"


def longest_stretch(call, period=0.002):
    """CPU seconds of the longest stretch of `call` in which Ctrl-C would go unnoticed.

    A CPU timer signals every `period` seconds; its Python handler runs only where the call lets
    the interpreter look for signals (where Ctrl-C is noticed), and notes the CPU time there. The
    largest gap between two notes (or the call's start or end) is the longest stretch, measured
    to within about one period."""
    notes = []
    previous = signal.signal(signal.SIGPROF, lambda *_: notes.append(time.process_time()))
    start = time.process_time()
    signal.setitimer(signal.ITIMER_PROF, period, period)
    try:
        call()
    finally:
        signal.setitimer(signal.ITIMER_PROF, 0, 0)
        end = time.process_time()
        signal.signal(signal.SIGPROF, previous)
    marks = [start, *notes, end]
    return max(b - a for a, b in zip(marks, marks[1:]))


def noisy_lane(n):
    rng = np.random.default_rng(0)
    s = 0.5 * np.arange(n)
    return np.column_stack(
        [s + rng.normal(0.0, 0.05, n), 20.0 * np.sin(s / 200.0) + rng.normal(0.0, 0.05, n)]
    )


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs a CPU timer signal")
@pytest.mark.parametrize("method", ["SquareBounds", "OrthogonalBounds"])
def test_elastic_band_polls_in_every_stretch(method):
    # A million points: whole solves take seconds, every stretch without a poll stays below 0.1 s.
    # Other work on the machine can lengthen one stretch of one run (the CPU timer counts what the
    # machine takes from the process); a stretch of the code's own shows in every run, so the
    # best of three runs counts.
    from trackgeom import ElasticBandMethod, Path2D

    path = Path2D(points=noisy_lane(1_000_000))
    kind = getattr(ElasticBandMethod, method)
    stretches = []
    for _ in range(3):
        stretches.append(longest_stretch(lambda: path.smoothed_path_elastic_band(0.1, kind)))
        if stretches[-1] < 0.1:
            break
    assert min(stretches) < 0.1, stretches

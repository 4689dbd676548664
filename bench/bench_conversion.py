"""Conversion costs: building paths from Python lists and NumPy arrays, reading results back,
query points, small calls and native memory, next to pure Python and NumPy on the same
interpreter.

    python bench/bench_conversion.py [--sizes 10 1000 100000] [--with OTHER_PYTHON ...] [--quick]
    python bench/bench_conversion.py --json > out.json;  ... --show before.json after.json

Every list handed to trackgeom is a fresh one (made before the timed loop, one per call), as in a
program that builds its points and then makes a path of them: PyPy's C-API layer makes C copies
of list items the first time C code touches them, so a list reused across calls would look
faster than it is. The collector is paused while a round runs, as timeit does. Figures are
microseconds of this thread's CPU time per call (--wall: wall time), best of several rounds; the
ratio column divides by the pure-Python (or NumPy) reference on the same interpreter. With
--with, the same benchmark runs under each further interpreter (e.g. .venv-pypy/bin/python) and
the tables are printed side by side.
"""

import argparse
import gc
import json
import math
import os
import platform
import subprocess
import sys
import time

import numpy as np

Path2D = None  # imported by run(), so that --show needs no trackgeom


# The timed loop is compiled afresh for every measurement, as timeit does: on PyPy one shared
# loop would be traced for the first callable it ran, and every later callable would run through
# side exits of that trace, slower than it would in a program of its own.
_TIMED_LOOP = """
def timed(inputs, fn, clock):
    start = clock()
    for item in inputs:
        fn(item)
    return clock() - start
"""


def fresh_timed_loop():
    namespace = {}
    exec(compile(_TIMED_LOOP, "<timed loop>", "exec"), namespace)
    return namespace["timed"]


# CPU time of this thread by default: on a machine shared with other work, the time the process
# waits for a core is most of the noise in wall time, and the calls measured here do nothing but
# compute (PyPy's collector runs in the calling thread too). --wall measures wall time instead.
CLOCK = time.thread_time


def best_per_call(make_inputs, fn, rounds, calls):
    """Best time per call (seconds) over `rounds` rounds of `calls` calls, each call on its own
    fresh input from make_inputs(calls)."""
    timed = fresh_timed_loop()
    best = math.inf
    for _ in range(rounds):
        inputs = make_inputs(calls)
        gc.collect()
        gc.disable()  # as timeit does: no collector passes over the pool of fresh inputs
        try:
            best = min(best, timed(inputs, fn, CLOCK) / calls)
        finally:
            gc.enable()
        del inputs
    return best


def calls_for(n):
    return max(3, min(2000, 200_000 // max(n, 1)))


# ---- pure Python references ---------------------------------------------------------------------


def py_path_from_points(points):
    """What a pure-Python path class would do: copy the points as floats and split them."""
    pts = [[float(x), float(y)] for x, y in points]
    return pts, [p[0] for p in pts], [p[1] for p in pts]


def py_length(pts):
    total = 0.0
    for i in range(1, len(pts)):
        total += math.hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1])
    return total


def py_path_from_xy(x, y):
    xs = [float(v) for v in x]
    ys = [float(v) for v in y]
    return [[a, b] for a, b in zip(xs, ys)], xs, ys


def py_point_distance(pts, q):
    """Pure-Python stand-in for a point query on a short path: nearest point distance."""
    qx, qy = float(q[0]), float(q[1])
    return min(math.hypot(p[0] - qx, p[1] - qy) for p in pts)


# ---- inputs -------------------------------------------------------------------------------------


def base_xy(n):
    t = np.linspace(0.0, 10.0, n)
    return np.column_stack([t, np.sin(t)])


def run(sizes, quick):
    global Path2D
    from trackgeom import Path2D

    rounds = 3 if quick else 7
    results = {
        "interpreter": f"{platform.python_implementation()} {platform.python_version()}",
        "rows": [],
    }
    rows = results["rows"]

    def add(group, label, seconds, reference=None):
        rows.append(
            {
                "group": group,
                "label": label,
                "us": seconds * 1e6,
                "ratio": (seconds / reference) if reference else None,
            }
        )

    for n in sizes:
        xy = base_xy(n)
        src = xy.tolist()
        calls = calls_for(n)
        g = f"{n} points"

        def fresh_pairs(k):
            return [[[p[0], p[1]] for p in src] for _ in range(k)]

        def fresh_tuples(k):
            return [[(p[0], p[1]) for p in src] for _ in range(k)]

        def fresh_ints(k):
            return [[[int(p[0] * 100), int(p[1] * 100)] for p in src] for _ in range(k)]

        def fresh_xy(k):
            return [([p[0] for p in src], [p[1] for p in src]) for _ in range(k)]

        # Building a path and reading its length.
        t_py = best_per_call(
            fresh_pairs, lambda l: py_length(py_path_from_points(l)[0]), rounds, calls
        )
        add(g, "pure Python: path from list of pairs + length", t_py)
        t_np = best_per_call(fresh_pairs, lambda l: np.asarray(l, dtype=float), rounds, calls)
        add(g, "np.asarray(list of pairs, dtype=float)", t_np, t_py)
        add(
            g,
            "Path2D(list of [x, y]).length",
            best_per_call(fresh_pairs, lambda l: Path2D(l).length, rounds, calls),
            t_py,
        )
        add(
            g,
            "Path2D(list of (x, y)).length",
            best_per_call(fresh_tuples, lambda l: Path2D(l).length, rounds, calls),
            t_py,
        )
        add(
            g,
            "Path2D(list of [int, int]).length",
            best_per_call(fresh_ints, lambda l: Path2D(l).length, rounds, calls),
            t_py,
        )
        add(
            g,
            "Path2D(points=list of [x, y]).length",
            best_per_call(fresh_pairs, lambda l: Path2D(points=l).length, rounds, calls),
            t_py,
        )
        t_pyxy = best_per_call(fresh_xy, lambda a: py_length(py_path_from_xy(*a)[0]), rounds, calls)
        add(g, "pure Python: path from x, y lists + length", t_pyxy)
        add(
            g,
            "Path2D(x=list, y=list).length",
            best_per_call(fresh_xy, lambda a: Path2D(x=a[0], y=a[1]).length, rounds, calls),
            t_pyxy,
        )

        # The caller's own loop over a list after handing it to the module.
        def caller_loop(l):
            s = 0.0
            for p in l:
                s += p[0] + p[1]
            return s

        def after_call(k):
            lists = fresh_pairs(k)
            for l in lists:
                Path2D(l)
            return lists

        t_loop = best_per_call(fresh_pairs, caller_loop, rounds, calls)
        add(g, "caller's loop over a fresh list", t_loop)
        add(
            g,
            "caller's loop over a list given to Path2D",
            best_per_call(after_call, caller_loop, rounds, calls),
            t_loop,
        )

        # Results as lists.
        p = Path2D(xy)
        ref = xy.tolist()
        t_copy = best_per_call(
            lambda k: [None] * k, lambda _: [[a, b] for a, b in ref], rounds, calls
        )
        add(g, "pure Python: copy of a list of pairs", t_copy)
        add(
            g,
            "path.points",
            best_per_call(lambda k: [None] * k, lambda _: p.points, rounds, calls),
            t_copy,
        )
        add(
            g,
            "path.points_np.tolist()",
            best_per_call(lambda k: [None] * k, lambda _: p.points_np.tolist(), rounds, calls),
            t_copy,
        )
        xs = ref and [a for a, _ in ref]
        t_copy1 = best_per_call(lambda k: [None] * k, lambda _: [v for v in xs], rounds, calls)
        add(g, "pure Python: copy of a list of floats", t_copy1)
        add(g, "path.x", best_per_call(lambda k: [None] * k, lambda _: p.x, rounds, calls), t_copy1)
        add(
            g,
            "path.path_length_per_point",
            best_per_call(lambda k: [None] * k, lambda _: p.path_length_per_point, rounds, calls),
            t_copy1,
        )

        # NumPy inputs: contiguous, column views, reversed, strided, broadcast, other dtypes.
        cx, cy = xy[:, 0].copy(), xy[:, 1].copy()
        t_c = best_per_call(lambda k: [None] * k, lambda _: Path2D(x=cx, y=cy), rounds, calls)
        add(g, "Path2D(x=, y=) contiguous float64", t_c)
        add(
            g,
            "Path2D(x=xy[:, 0], y=xy[:, 1]) column views",
            best_per_call(
                lambda k: [None] * k, lambda _: Path2D(x=xy[:, 0], y=xy[:, 1]), rounds, calls
            ),
            t_c,
        )
        t_cp = best_per_call(lambda k: [None] * k, lambda _: Path2D(xy), rounds, calls)
        add(g, "Path2D(xy) contiguous float64", t_cp)
        rev = xy[::-1]
        add(
            g,
            "Path2D(xy[::-1]) reversed",
            best_per_call(lambda k: [None] * k, lambda _: Path2D(rev), rounds, calls),
            t_cp,
        )
        wide = np.repeat(xy, 3, axis=0)[::3]
        add(
            g,
            "Path2D(every 3rd row)",
            best_per_call(lambda k: [None] * k, lambda _: Path2D(wide), rounds, calls),
            t_cp,
        )
        fortran = np.asfortranarray(xy)
        add(
            g,
            "Path2D(Fortran-ordered)",
            best_per_call(lambda k: [None] * k, lambda _: Path2D(fortran), rounds, calls),
            t_cp,
        )
        f32 = xy.astype(np.float32)
        add(
            g,
            "Path2D(float32)",
            best_per_call(lambda k: [None] * k, lambda _: Path2D(f32), rounds, calls),
            t_cp,
        )
        i64 = (xy * 100).astype(np.int64)
        add(
            g,
            "Path2D(int64)",
            best_per_call(lambda k: [None] * k, lambda _: Path2D(i64), rounds, calls),
            t_cp,
        )
        bx = np.broadcast_to(np.float64(1.5), (n,))
        add(
            g,
            "Path2D(x=contiguous, y=broadcast scalar)",
            best_per_call(lambda k: [None] * k, lambda _: Path2D(x=cx, y=bx), rounds, calls),
            t_c,
        )
        add(
            g,
            "np.asarray(xy[:, 0], dtype=float) (a copy-free view)",
            best_per_call(
                lambda k: [None] * k, lambda _: np.asarray(xy[:, 0], dtype=float), rounds, calls
            ),
            t_c,
        )

    # Small calls.
    g = "small calls"
    src10 = base_xy(10).tolist()
    calls = 5000
    p10 = Path2D(src10)

    def fresh10(k):
        return [[[a, b] for a, b in src10] for _ in range(k)]

    t_py10 = best_per_call(fresh10, lambda l: py_length(py_path_from_points(l)[0]), rounds, calls)
    add(g, "pure Python: 10-point path + length", t_py10)
    add(
        g,
        "Path2D(10 points).length",
        best_per_call(fresh10, lambda l: Path2D(l).length, rounds, calls),
        t_py10,
    )
    add(
        g,
        "Path2D(points=10 points).length",
        best_per_call(fresh10, lambda l: Path2D(points=l).length, rounds, calls),
        t_py10,
    )
    qs = [(0.5 + 0.01 * i, 0.2) for i in range(100)]
    t_pyq = best_per_call(
        lambda k: [(q[0], q[1]) for q in (qs * (k // 100 + 1))[:k]],
        lambda q: py_point_distance(src10, q),
        rounds,
        calls,
    )
    add(g, "pure Python: nearest of 10 points to a tuple", t_pyq)
    add(
        g,
        "path.path_length_from_point(fresh tuple)",
        best_per_call(
            lambda k: [(q[0], q[1]) for q in (qs * (k // 100 + 1))[:k]],
            lambda q: p10.path_length_from_point(q),
            rounds,
            calls,
        ),
        t_pyq,
    )
    add(
        g,
        "path.path_length_from_point(fresh list)",
        best_per_call(
            lambda k: [[q[0], q[1]] for q in (qs * (k // 100 + 1))[:k]],
            lambda q: p10.path_length_from_point(q),
            rounds,
            calls,
        ),
        t_pyq,
    )
    rows_np = np.array(qs)
    add(
        g,
        "path.path_length_from_point(NumPy row)",
        best_per_call(
            lambda k: [rows_np[i % 100] for i in range(k)],
            lambda q: p10.path_length_from_point(q),
            rounds,
            calls,
        ),
        t_pyq,
    )
    add(
        g,
        "path.path_length_from_point(q, epsilon=0.01)",
        best_per_call(
            lambda k: [(q[0], q[1]) for q in (qs * (k // 100 + 1))[:k]],
            lambda q: p10.path_length_from_point(q, epsilon=0.01),
            rounds,
            calls,
        ),
        t_pyq,
    )
    add(
        g,
        "path.length (property read)",
        best_per_call(lambda k: [None] * k, lambda _: p10.length, rounds, calls),
    )
    add(
        g,
        "path.associated_values(0) on no values",
        best_per_call(lambda k: [None] * k, lambda _: p10.associated_values(0), rounds, calls),
    )
    return results


# Run in a fresh interpreter. With "array" the input is a NumPy array (so NumPy is imported, and
# its import is part of the baseline: about 190 MiB on PyPy, 60 MiB on CPython); with "list" it
# is a list of pairs and NumPy is never imported (trackgeom itself imports it only when asked for
# arrays). The baseline is taken after the input is made, and on PyPy it does not yet include
# what the interpreter's first full collection costs with that list alive (about 80 MiB).
MEMORY_CHILD = """
import math, sys, time

def high_water_mib():
    # VmHWM: this process's peak resident size (ru_maxrss would also count the parent's, as it
    # is kept across exec on Linux).
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:")) / 1024

kind, n, builds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
if kind == "array":
    import numpy as np
    t = np.linspace(0.0, 10.0, n)
    points = np.column_stack([t, np.sin(t)])
else:
    points = [[10.0 * i / (n - 1), math.sin(10.0 * i / (n - 1))] for i in range(n)]
from trackgeom import Path2D
base = high_water_mib()
start = time.perf_counter()
for _ in range(builds):
    p = Path2D(points)
    p.length
seconds = time.perf_counter() - start
del p
print(base, high_water_mib(), seconds, "numpy" in sys.modules)
"""


def memory(n=10**6, builds=60):
    rows = []
    for kind, what in (("array", "a NumPy array"), ("list", "a list of pairs")):
        out = subprocess.run(
            [sys.executable, "-c", MEMORY_CHILD, kind, str(n), str(builds)],
            capture_output=True,
            text=True,
            check=True,
        )
        base, peak, seconds, numpy_loaded = out.stdout.split()
        rows.append(
            {
                "label": f"{builds} builds of a {n}-point path from {what} ({float(seconds):.2f} s, "
                f"NumPy {'imported' if numpy_loaded == 'True' else 'not imported'}): "
                f"peak RSS (MiB), after making the input {float(base):.0f}",
                "peak": float(peak),
            }
        )
    return rows


# Many small paths while a large Python heap is alive (fresh lists of pairs, as a program holding
# its data would). On PyPy, trackgeom starts a full collection once native memory has grown by a
# budget; each such collection costs in proportion to the Python heap, so the budget grows with
# it. Counted: those early collections (PyPy), CPU time per build, peak RSS.
PACING_CHILD = """
import math, sys, time

def high_water_mib():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:")) / 1024

lists, builds = int(sys.argv[1]), int(sys.argv[2])
from trackgeom import Path2D
early = []
try:
    import trackgeom._pypy_convert as helper
    collect = helper.collect
    def counting_collect():
        early.append(1)
        return collect()
    helper.collect = counting_collect
except ImportError:
    helper = None
heap = [[[10.0 * i / 999 + k, math.sin(10.0 * i / 999)] for i in range(1000)] for k in range(lists)]
src = [[10.0 * i / 999, math.cos(10.0 * i / 999)] for i in range(1000)]
start = time.thread_time()
for _ in range(builds):
    Path2D(src).length
seconds = time.thread_time() - start
print(seconds / builds * 1e6, high_water_mib(), len(early) if sys.implementation.name == "pypy" else -1)
"""


def pacing(builds=20000):
    rows = []
    for lists in (0, 1000, 3000):
        out = subprocess.run(
            [sys.executable, "-c", PACING_CHILD, str(lists), str(builds)],
            capture_output=True,
            text=True,
            check=True,
        )
        us, peak, early = out.stdout.split()
        early_text = f", {early} early collections" if int(early) >= 0 else ""
        rows.append(
            {
                "label": f"{builds} builds of a 1000-point path with {lists} fresh 1000-pair lists alive: "
                f"{float(us):.1f} us per build (CPU){early_text}; peak RSS (MiB)",
                "peak": float(peak),
            }
        )
    return rows


def print_side_by_side(all_results):
    names = [r["interpreter"] for r in all_results]
    print("  ".join(f"[{i}] {name}" for i, name in enumerate(names)))
    clocks = sorted({r.get("clock", "wall") for r in all_results})
    print(
        f"figures: microseconds per call, {' / '.join(clocks)} time (ratio to the reference line above it, "
        "same interpreter)"
    )
    groups = []
    for row in all_results[0]["rows"]:
        if row["group"] not in groups:
            groups.append(row["group"])
    width = 56
    for group in groups:
        print(f"\n== {group}")
        head = f"  {'':<{width}}" + "".join(f"{'[' + str(i) + ']':>22}" for i in range(len(names)))
        print(head)
        labels = [r["label"] for r in all_results[0]["rows"] if r["group"] == group]
        for label in labels:
            cells = []
            for res in all_results:
                match = [r for r in res["rows"] if r["group"] == group and r["label"] == label]
                if not match:
                    cells.append(f"{'-':>22}")
                    continue
                r = match[0]
                ratio = f" ({r['ratio']:5.2f}x)" if r["ratio"] is not None else " " * 9
                cells.append(f"{r['us']:13.2f}{ratio}")
            print(f"  {label:<{width}}" + "".join(cells))
    print()
    for i, res in enumerate(all_results):
        memory_rows = res.get("memory", [])
        for row in (
            memory_rows if isinstance(memory_rows, list) else [memory_rows]
        ):  # older files: one row
            print(f"  [{i}] {row['label']}: {row['peak']:.0f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[10, 1000, 100000])
    parser.add_argument(
        "--with",
        dest="others",
        nargs="*",
        default=[],
        help="further interpreters (with trackgeom and numpy installed) to run side by side",
    )
    parser.add_argument("--quick", action="store_true", help="fewer rounds")
    parser.add_argument("--no-memory", action="store_true")
    parser.add_argument(
        "--wall", action="store_true", help="wall time instead of this thread's CPU time"
    )
    parser.add_argument("--json", action="store_true", help="print the results as JSON")
    parser.add_argument(
        "--show", nargs="+", metavar="JSON", help="print saved --json results side by side"
    )
    args = parser.parse_args()
    if args.show:
        saved = []
        for name in args.show:
            with open(name) as f:
                saved.append(json.loads(f.read().strip().splitlines()[-1]))
        print_side_by_side(saved)
        return

    global CLOCK
    if args.wall:
        CLOCK = time.perf_counter
    results = run(args.sizes, args.quick)
    results["clock"] = "wall" if args.wall else "thread CPU"
    if not args.no_memory:
        results["memory"] = memory() + pacing()
    if args.json:
        print(json.dumps(results))
        return
    all_results = [results]
    for other in args.others:
        cmd = [other, os.path.abspath(__file__), "--json", "--sizes", *map(str, args.sizes)]
        if args.quick:
            cmd.append("--quick")
        if args.no_memory:
            cmd.append("--no-memory")
        if args.wall:
            cmd.append("--wall")
        out = subprocess.run(
            cmd,
            capture_output=True,
            text=True,
            check=True,
            cwd=os.path.dirname(os.path.abspath(__file__)),
        )
        all_results.append(json.loads(out.stdout.strip().splitlines()[-1]))
    print_side_by_side(all_results)


if __name__ == "__main__":
    main()

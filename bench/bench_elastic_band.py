"""Elastic band smoothing: trackgeom against the same quadratic program in solver packages.

For n = 10^3 .. 10^6 points (--sizes) of two paths, a noisy lane (max_deviation --max-deviation)
and a clean arc of radius 300 m sampled every metre (max_deviation 0.5), and both bound types,
the same QP is solved

  * by trackgeom (`Path2D.smoothed_path_elastic_band`: set-up and solve in C++, with its own
    interior-point method for the box-bounded least squares the band is),
  * through the Python packages of PIQP and Clarabel (interior-point solvers) and OSQP, where
    they install, given the program in its general conic form,

each case in a fresh child process. Times are CPU seconds (the median of --repeat runs), so that
other work on the machine counts little. For the packages the time includes assembling the
sparse matrices with NumPy/SciPy, as a user would have to; the solve alone is printed beside it,
with the package's iteration count. "B/point" is the peak memory of the call beyond what the
process held before it (the input built), per input point. The objectives (sum of squared second
differences of the returned points) are compared with each other, the solve outcomes are counted
per solver at the end, and the log-log slope of trackgeom's time against n is fitted over the
sizes from 10^4 on.
Run: python bench/bench_elastic_band.py [--sizes ...] [--paths lane arc] [--solvers ...]

Dependencies beyond trackgeom: bench/requirements.txt.
"""

import argparse
import json
import math
import os
import resource
import statistics
import subprocess
import sys
import time

from common import header

TOL = 1e-4  # the tolerances trackgeom hands to its solver
SOLVERS = ["trackgeom", "piqp", "clarabel", "osqp"]
METHODS = ["SquareBounds", "OrthogonalBounds"]
PATHS = ["lane", "arc"]
ARC_RADIUS = 300.0
ARC_DEVIATION = 0.5


def lane(n, seed=7):
    """A gently curving lane sampled every 0.5 m, with centimetre noise on both coordinates."""
    import numpy as np

    rng = np.random.default_rng(seed)
    s = 0.5 * np.arange(n)
    x = s + rng.normal(0.0, 0.05, n)
    y = 20.0 * np.sin(s / 200.0) + rng.normal(0.0, 0.05, n)
    return x, y


def arc(n, radius=ARC_RADIUS):
    """A clean circular arc through the origin, one point per metre."""
    import numpy as np

    t = np.arange(n) / radius
    return radius * np.sin(t), radius * (1.0 - np.cos(t))


def path_points(name, n):
    return lane(n) if name == "lane" else arc(n)


def objective(x, y):
    import numpy as np

    return float(np.sum(np.diff(x, 2) ** 2) + np.sum(np.diff(y, 2) ** 2))


def build_qp(x, y, d, orthogonal):
    """The conic standard form: min 1/2 z'Pz s.t. Az + r = b, r in {0}^n_eq x R+^n_in."""
    import numpy as np
    import scipy.sparse as sp

    n = len(x)
    m = max(n - 2, 0)
    k = m if orthogonal else 0
    nv = 2 * n + k
    D = sp.diags([np.ones(m), -2 * np.ones(m), np.ones(m)], [0, 1, 2], shape=(m, n))
    H = (2 * (D.T @ D)).tocsc()
    P = sp.block_diag([H, H, sp.csc_matrix((k, k))], format="csc")
    inner = np.arange(1, n - 1)
    rows_e = [0, 1, 2, 3]
    cols_e = [0, n, n - 1, 2 * n - 1]
    vals_e = [1.0, 1.0, 1.0, 1.0]
    b_e = [x[0], y[0], x[-1], y[-1]]
    if orthogonal:
        theta = np.arctan2(y[2:] - y[:-2], x[2:] - x[:-2])
        ax, ay = d * np.sin(theta), (-d) * np.cos(theta)
        s = 2 * n + inner - 1
        r1 = 4 + 2 * (inner - 1)
        r2 = r1 + 1
        A_eq = sp.csc_matrix(
            (
                np.concatenate([vals_e, -np.ones(m), ax, -np.ones(m), ay]),
                (
                    np.concatenate([rows_e, r1, r1, r2, r2]),
                    np.concatenate([cols_e, inner, s, n + inner, s]),
                ),
            ),
            shape=(4 + 2 * m, nv),
        )
        b_eq = np.empty(4 + 2 * m)
        b_eq[:4] = b_e
        b_eq[4::2] = -x[1:-1]
        b_eq[5::2] = -y[1:-1]
        ri = np.arange(2 * m)
        A_in = sp.csc_matrix((np.tile([1.0, -1.0], m), (ri, np.repeat(s, 2))), shape=(2 * m, nv))
        b_in = np.ones(2 * m)
    else:
        A_eq = sp.csc_matrix((vals_e, (rows_e, cols_e)), shape=(4, nv))
        b_eq = np.array(b_e)
        ri = np.arange(4 * m)
        cols = np.stack([inner, inner, n + inner, n + inner], axis=1).ravel()
        A_in = sp.csc_matrix((np.tile([1.0, -1.0], 2 * m), (ri, cols)), shape=(4 * m, nv))
        b_in = np.stack([d + x[1:-1], d - x[1:-1], d + y[1:-1], d - y[1:-1]], axis=1).ravel()
    return P, A_eq, b_eq, A_in, b_in


def rss_bytes():
    """Resident memory of this process now (Linux)."""
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def run_case(solver, name, n, method, d, repeat):
    """Runs one case `repeat` times in this process; the median times count, and the peak memory
    of the first run beyond what the process held before it."""
    runs = []
    for _ in range(repeat):
        runs.append(solve_once(solver, name, n, method, d))
    out = runs[0]
    out["bytes_per_point"] = out.pop("peak_bytes") / n
    for key in ("time", "solve"):
        out[key] = statistics.median(r[key] for r in runs)
    out["ok"] = all(r["ok"] for r in runs)
    return out


def solve_once(solver, name, n, method, d):
    import numpy as np

    x, y = path_points(name, n)
    orthogonal = method == "OrthogonalBounds"
    out = {"solver": solver, "n": n, "method": method}
    if solver == "trackgeom":
        import trackgeom

        path = trackgeom.Path2D(x=x.tolist(), y=y.tolist())
        kind = getattr(trackgeom.ElasticBandMethod, method)
        before = rss_bytes()
        t0 = time.process_time()
        res = path.smoothed_path_elastic_band(d, kind)
        out["time"] = out["solve"] = time.process_time() - t0
        out["peak_bytes"] = max(
            0, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024 - before
        )
        out["iterations"] = None
        out["ok"] = res is not None
        if res is not None:
            xs, ys = np.array(res.x), np.array(res.y)
    else:
        import scipy.sparse as sp

        before = rss_bytes()
        t0 = time.process_time()
        P, A_eq, b_eq, A_in, b_in = build_qp(x, y, d, orthogonal)
        q = np.zeros(P.shape[0])
        if solver == "piqp":
            import piqp

            s = piqp.SparseSolver()
            st = s.settings
            st.verbose, st.max_iter = False, 1000
            st.eps_abs = st.eps_rel = TOL
            st.eps_duality_gap_abs = st.eps_duality_gap_rel = TOL
            st.iterative_refinement_eps_abs = st.iterative_refinement_eps_rel = TOL
            t1 = time.process_time()
            s.setup(
                sp.triu(P, format="csc"), q, A_eq, b_eq, A_in, np.full(len(b_in), -np.inf), b_in
            )
            ok = s.solve() == piqp.PIQP_SOLVED
            z = s.result.x
            iterations = s.result.info.iter
        elif solver == "clarabel":
            import clarabel

            st = clarabel.DefaultSettings()
            st.verbose, st.max_iter = False, 1000
            st.tol_gap_abs = st.tol_gap_rel = st.tol_feas = TOL
            st.iterative_refinement_reltol = st.iterative_refinement_abstol = TOL
            A = sp.vstack([A_eq, A_in], format="csc")
            b = np.concatenate([b_eq, b_in])
            cones = [clarabel.ZeroConeT(A_eq.shape[0]), clarabel.NonnegativeConeT(A_in.shape[0])]
            t1 = time.process_time()
            s = clarabel.DefaultSolver(sp.triu(P, format="csc"), q, A, b, cones, st)
            sol = s.solve()
            ok = str(sol.status) == "Solved"
            z = np.array(sol.x)
            iterations = sol.iterations
        elif solver == "osqp":
            import osqp

            A = sp.vstack([A_eq, A_in], format="csc")
            lo = np.concatenate([b_eq, np.full(len(b_in), -np.inf)])
            hi = np.concatenate([b_eq, b_in])
            t1 = time.process_time()
            s = osqp.OSQP()
            s.setup(
                sp.triu(P, format="csc"),
                q,
                A,
                lo,
                hi,
                eps_abs=TOL,
                eps_rel=TOL,
                max_iter=10000,
                verbose=False,
            )
            r = s.solve()
            ok = r.info.status_val == 1  # solved (not "solved inaccurate")
            z = r.x
            iterations = r.info.iter
        else:
            raise ValueError(solver)
        t2 = time.process_time()
        out["time"], out["solve"], out["ok"] = t2 - t0, t2 - t1, bool(ok)
        out["peak_bytes"] = max(
            0, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024 - before
        )
        out["iterations"] = int(iterations)
        if ok:
            xs, ys = z[:n], z[n : 2 * n]
    if out["ok"]:
        out["objective"] = objective(xs, ys)
        # Worst violation of the endpoint equalities and of the bounds.
        viol = max(abs(xs[0] - x[0]), abs(ys[0] - y[0]), abs(xs[-1] - x[-1]), abs(ys[-1] - y[-1]))
        dx, dy = xs[1:-1] - x[1:-1], ys[1:-1] - y[1:-1]
        if orthogonal:
            theta = np.arctan2(y[2:] - y[:-2], x[2:] - x[:-2])
            along = dx * np.cos(theta) + dy * np.sin(theta)
            across = np.abs(dx * np.sin(theta) - dy * np.cos(theta)) - abs(d)
            viol = max(
                viol, float(np.max(np.abs(along), initial=0)), float(np.max(across, initial=0))
            )
        else:
            viol = max(
                viol,
                float(np.max(np.abs(dx) - d, initial=0)),
                float(np.max(np.abs(dy) - d, initial=0)),
            )
        out["violation"] = viol
    return out


def run_method(args, available, child_env, results, outcomes, name, method, d):
    """One path and bound type at every size, with every available solver."""
    print(f"\n{name}, {method}, max_deviation {d}")
    print(
        f"{'n':>7} {'solver':>10} {'total s':>9} {'solve s':>9} {'iter':>5} {'objective':>14} "
        f"{'violation':>9} {'B/point':>8} {'x trackgeom':>11}"
    )
    for n in args.sizes:
        for s in available:
            try:
                r = subprocess.run(
                    [
                        sys.executable,
                        __file__,
                        "--child",
                        s,
                        "--path",
                        name,
                        "--n",
                        str(n),
                        "--method",
                        method,
                        "--max-deviation",
                        repr(d),
                        "--repeat",
                        str(args.repeat),
                    ],
                    capture_output=True,
                    text=True,
                    timeout=args.timeout,
                    env=child_env,
                )
            except subprocess.TimeoutExpired:
                print(f"{n:>7} {s:>10}  gave up after {args.timeout:.0f} s", flush=True)
                outcomes[s]["gave up"] += 1
                continue
            if r.returncode != 0:
                print(f"{n:>7} {s:>10}  failed: {r.stderr.strip().splitlines()[-1:]}")
                outcomes[s]["failed"] += 1
                continue
            res = json.loads(r.stdout.strip().splitlines()[-1])
            outcomes[s]["solved" if res["ok"] else "not solved"] += 1
            results[(name, method, n, s)] = res
            tg = results.get((name, method, n, "trackgeom"))
            ratio = res["time"] / tg["time"] if tg and s != "trackgeom" else float("nan")
            obj = f"{res['objective']:.9g}" if res["ok"] else "not solved"
            viol = f"{res['violation']:.1e}" if res["ok"] else "-"
            its = "-" if res["iterations"] is None else str(res["iterations"])
            print(
                f"{n:>7} {s:>10} {res['time']:>9.4f} {res['solve']:>9.4f} {its:>5} {obj:>14} "
                f"{viol:>9} {res['bytes_per_point']:>8.0f} {ratio:>11.2f}",
                flush=True,
            )
        # The solvers stop at tolerances of 1e-4 (OSQP's feasibility is looser still), so
        # objectives agree when within 1e-3 of each other, relative to max(1, objective).
        solved = [
            results[(name, method, n, s)]
            for s in available
            if (name, method, n, s) in results and results[(name, method, n, s)]["ok"]
        ]
        if len(solved) >= 2:
            objs = [r["objective"] for r in solved]
            spread = (max(objs) - min(objs)) / max(1.0, max(abs(o) for o in objs))
            verdict = "agree" if spread <= 1e-3 else "DISAGREE"
            print(
                f"{'':>7} objectives {verdict}: spread {spread:.1e} of max(1, objective)",
                flush=True,
            )
    if len(args.sizes) >= 2:
        ns = [n for n in args.sizes if (name, method, n, "trackgeom") in results and n >= 10_000]
        if len(ns) >= 2:
            lx = [math.log(n) for n in ns]
            ly = [math.log(results[(name, method, n, "trackgeom")]["time"]) for n in ns]
            mx, my = sum(lx) / len(lx), sum(ly) / len(ly)
            slope = sum((a - mx) * (b - my) for a, b in zip(lx, ly)) / sum(
                (a - mx) ** 2 for a in lx
            )
            print(
                f"trackgeom log-log slope of time against n from {ns[0]} to {ns[-1]}: {slope:.2f}"
            )


def child(args):
    print(json.dumps(run_case(args.child, args.path, args.n, args.method, args.d, args.repeat)))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--sizes", type=int, nargs="+", default=[1000, 10000, 100000])
    ap.add_argument("--max-deviation", dest="d", type=float, default=0.1)
    ap.add_argument("--solvers", nargs="+", default=SOLVERS)
    ap.add_argument("--paths", nargs="+", default=PATHS, choices=PATHS)
    ap.add_argument("--timeout", type=float, default=600.0, help="seconds per case")
    ap.add_argument("--repeat", type=int, default=3, help="runs per case; the median time counts")
    ap.add_argument("--child")
    ap.add_argument("--n", type=int)
    ap.add_argument("--method")
    ap.add_argument("--path", default="lane")
    args = ap.parse_args()
    if args.child:
        return child(args)

    header("elastic band smoothing")
    available = []
    for s in args.solvers:
        try:
            __import__(s)
            available.append(s)
        except ImportError:
            print(f"({s} is not installed: skipped)")
    # Every solver here runs on one thread. NumPy's OpenBLAS threads keep spinning for a while
    # after each array operation and, on a small machine, take the cores the solve runs on.
    child_env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    results = {}
    outcomes = {s: {"solved": 0, "not solved": 0, "gave up": 0, "failed": 0} for s in available}
    for name in args.paths:
        d = args.d if name == "lane" else ARC_DEVIATION
        for method in METHODS:
            run_method(args, available, child_env, results, outcomes, name, method, d)
    print("\nsolve outcomes per solver over all cases:")
    for s in available:
        print(f"{s:>10}: " + ", ".join(f"{k} {v}" for k, v in outcomes[s].items()))


if __name__ == "__main__":
    main()

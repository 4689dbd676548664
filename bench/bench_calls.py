"""The cost of a small call: argument binding, conversion and the result, on a 10-point path.

    python bench/bench_calls.py [--repeat 15] [--number 20000] [--json]

Each line is one call shape through the binder (positional, keyword, defaults, a static method,
a constructor), on inputs made once ahead of the timed loop. Figures are nanoseconds per call, best
of --repeat rounds of --number calls each. To compare two builds, run this file with each build's
interpreter, alternating, and compare the best figures (the machine's noise is larger than the
binder's share of most lines).
"""

import argparse
import json
import platform

from common import best_of
from trackgeom import Path2D, ResamplingMethod

POINTS = [[float(i), float(i % 3)] for i in range(10)]


def cases():
    p = Path2D(POINTS)
    q = (4.5, 0.2)
    return [
        ("p.sub_path()", lambda: p.sub_path()),
        ("p.sub_path(epsilon=0.01)", lambda: p.sub_path(epsilon=0.01)),
        ("p.index_from_point(q)", lambda: p.index_from_point(q)),
        ("p.index_from_point(q, 0.01)", lambda: p.index_from_point(q, 0.01)),
        (
            "p.index_from_point(point=q, epsilon=0.01)",
            lambda: p.index_from_point(point=q, epsilon=0.01),
        ),
        ("p.path_length_from_point(q)", lambda: p.path_length_from_point(q)),
        ("p.associated_values(0) (no values: None)", lambda: p.associated_values(0)),
        (
            "ResamplingMethod.by_sampling_distance(0.5)",
            lambda: ResamplingMethod.by_sampling_distance(0.5),
        ),
        (
            "ResamplingMethod.by_sampling_distance(0.5, drop_last=False)",
            lambda: ResamplingMethod.by_sampling_distance(0.5, drop_last=False),
        ),
        ("Path2D(10 points)", lambda: Path2D(POINTS)),
        ("Path2D(points=10 points)", lambda: Path2D(points=POINTS)),
    ]


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--repeat", type=int, default=15)
    parser.add_argument("--number", type=int, default=20000)
    parser.add_argument("--json", action="store_true", help="print {label: ns per call} as JSON")
    args = parser.parse_args()
    results = {
        label: best_of(fn, repeat=args.repeat, number=args.number) * 1e9 for label, fn in cases()
    }
    if args.json:
        print(json.dumps(results))
        return
    print(
        f"== small calls ({platform.python_implementation()} {platform.python_version()}), ns per call"
    )
    for label, ns in results.items():
        print(f"  {label:<60s} {ns:8.1f}")


if __name__ == "__main__":
    main()

"""Every method on awkward paths and arguments: each call returns or raises an ordinary
exception (or FatalError); none may crash, hang or change the path."""

import math
import os
import random

import pytest

from trackgeom import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod

SPECIAL = [0.0, -0.0, 1.0, -1.0, 1e-300, 1e300, math.inf, -math.inf, math.nan, 0.5, 3.0]


def awkward_path(rng):
    n = rng.choice([0, 1, 2, 3, 4, 7, 20])
    pts = []
    for _ in range(n):
        if pts and rng.random() < 0.25:
            pts.append(list(pts[-1]))  # repeated point
        elif rng.random() < 0.15:
            pts.append([rng.choice(SPECIAL), rng.choice(SPECIAL)])
        else:
            pts.append([rng.uniform(-10, 10), rng.uniform(-10, 10)])
    if rng.random() < 0.2:
        x = [p[0] for p in pts] + [rng.uniform(-1, 1)]
        path = Path2D(x=x, y=[p[1] for p in pts])
    else:
        path = Path2D(points=pts)
    if rng.random() < 0.5:
        path.add_associated_values([rng.choice(SPECIAL) for _ in pts])
    return path


def calls(rng, n):
    number = lambda: rng.choice(SPECIAL)  # noqa: E731
    point = lambda: [rng.choice(SPECIAL + [rng.uniform(-10, 10)]), rng.uniform(-10, 10)]  # noqa: E731
    return [
        lambda p: p.resampled_path(ResamplingMethod.by_number_points(rng.choice([1, 2, 5, 50])),
                                   rng.choice([InterpolationMethod.Linear, InterpolationMethod.Cubic]), number()),
        lambda p: p.resampled_path(ResamplingMethod.by_sampling_distance(rng.choice([0.3, 1.0, 7.0, -2.0]), rng.random() < 0.5),
                                   rng.choice([InterpolationMethod.Linear, InterpolationMethod.Cubic])),
        lambda p: p.smoothed_path_elastic_band(number(), rng.choice([ElasticBandMethod.SquareBounds, ElasticBandMethod.OrthogonalBounds])),
        lambda p: p.smoothed_path_chaikin(rng.choice([0, 1, 3])),
        lambda p: p.index_from_point(point(), number()),
        lambda p: p.path_length_from_point(point(), number()),
        lambda p: p.sub_path(rng.choice([None, point()]), rng.choice([None, point()]), number()),
        lambda p: p.find_circle_segments(rng.randint(0, n + 2), rng.randint(0, n + 4), number()),
        lambda p: p.compute_circle_fit_curvature(number()),
        lambda p: p.detect_corrupted_point_order(number()),
        lambda p: p.repair_corrupted_point_order(number()),
        lambda p: p.associated_values(rng.randint(0, 2)),
        lambda p: (p.orientation, p.curvature, p.unit_tangent_vector, p.length, repr(p)),
    ]


# More rounds on demand, e.g. under the sanitizers: TRACKGEOM_ROBUSTNESS_SEEDS=3000
@pytest.mark.parametrize("seed", range(int(os.environ.get("TRACKGEOM_ROBUSTNESS_SEEDS", "100"))))
def test_awkward_inputs_end_in_order(seed):
    rng = random.Random(seed)
    for _ in range(10):
        path = awkward_path(rng)
        before = repr((path.points, path.x, path.y, path.associated_values(0)))
        for call in calls(rng, len(path.x)):
            try:
                result = call(path)
            except (ValueError, TypeError, OverflowError, MemoryError):
                continue
            except BaseException as e:  # FatalError: a reported internal failure
                if type(e).__name__ != "FatalError":
                    raise
                continue
            if isinstance(result, Path2D):
                result.points, result.length, repr(result)
        assert repr((path.points, path.x, path.y, path.associated_values(0))) == before

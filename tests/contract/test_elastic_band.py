import itertools
import math
import random

import numpy as np
import pytest

from helpers import raises_message
from trackgeom import ElasticBandMethod, Path2D

SQUARE = ElasticBandMethod.SquareBounds
ORTHOGONAL = ElasticBandMethod.OrthogonalBounds
# The solver stops at tolerances of 1e-4 (feasibility, duality gap); on coordinates of order 10
# its points land within these bounds of the exact optimum.
FEAS = 1e-3
OBJ = 1e-3
POS = 2e-2  # a point from an objective gap of 1e-4: about its square root

EMPTY_CACHES = (
    "path_length_per_point: None, orientation: None, unit_tangent_vector: None, curvature: None"
)


def objective(points):
    p = np.asarray(points, dtype=float)
    return float(np.sum((p[:-2] - 2 * p[1:-1] + p[2:]) ** 2)) if len(p) >= 3 else 0.0


def normals(points):
    """The unit normal (sin t, -cos t) of each interior point, t the chord direction."""
    p = np.asarray(points, dtype=float)
    t = np.arctan2(p[2:, 1] - p[:-2, 1], p[2:, 0] - p[:-2, 0])
    return np.stack([np.sin(t), -np.cos(t)], axis=1)


def box_qp_minimum(c0, c, lo, hi):
    """Exact minimum of ||c0 + C s||^2 over lo <= s <= hi, by trying every active set.

    Each variable is at its lower bound, at its upper bound or free; the free ones solve the
    least-squares problem with the others fixed. Every feasible candidate is a feasible point,
    and the optimum's own active set is among them, so the smallest feasible value is the
    minimum. Independent of the solver; meant for a handful of variables.
    """
    k = c.shape[1]
    best = math.inf
    for choice in itertools.product((0, 1, 2), repeat=k):
        s = np.where(np.array(choice) == 0, lo, hi).astype(float)
        free = [i for i in range(k) if choice[i] == 2]
        if free:
            fixed = [i for i in range(k) if choice[i] != 2]
            rhs = -(c0 + c[:, fixed] @ s[fixed])
            s[free] = np.linalg.lstsq(c[:, free], rhs, rcond=None)[0]
            if np.any(s[free] < lo[free] - 1e-12) or np.any(s[free] > hi[free] + 1e-12):
                continue
        best = min(best, float(np.sum((c0 + c @ s) ** 2)))
    return best


def optimum(points, d, method):
    """The exact optimal objective of the smoothing problem of a small path."""
    p = np.asarray(points, dtype=float)
    n = len(p)
    if n < 3:
        return 0.0
    m = n - 2
    D = np.zeros((m, n))
    for k in range(m):
        D[k, k : k + 3] = [1.0, -2.0, 1.0]
    inner = D[:, 1:-1]
    if method == SQUARE:
        lo, hi = np.full(m, -d), np.full(m, d)
        return sum(box_qp_minimum(D @ p[:, j], inner, lo, hi) for j in (0, 1))
    # Each interior point moves by |d| s_i along its normal, -1 <= s_i <= 1.
    nrm = normals(p) * abs(d)
    c = np.vstack([inner * nrm[:, 0], inner * nrm[:, 1]])
    c0 = np.concatenate([D @ p[:, 0], D @ p[:, 1]])
    return box_qp_minimum(c0, c, np.full(m, -1.0), np.full(m, 1.0))


def assert_feasible(points, result, d, method):
    p, r = np.asarray(points, dtype=float), np.asarray(result, dtype=float)
    assert r.shape == p.shape
    assert np.allclose(r[[0, -1]], p[[0, -1]], rtol=0, atol=FEAS)
    move = r[1:-1] - p[1:-1]
    if method == SQUARE:
        assert np.all(np.abs(move) <= d + FEAS)
    elif len(p) >= 3:
        nrm = normals(p)
        tangent = np.stack([-nrm[:, 1], nrm[:, 0]], axis=1)
        assert np.all(np.abs(np.sum(move * tangent, axis=1)) <= FEAS)
        assert np.all(np.abs(np.sum(move * nrm, axis=1)) <= abs(d) + FEAS)


TRIANGLE = [[0.0, 0.0], [1.0, 1.0], [2.0, 0.0]]


@pytest.mark.parametrize("method", [SQUARE, ORTHOGONAL])
@pytest.mark.parametrize("d, middle", [(0.5, [1.0, 0.5]), (2.0, [1.0, 0.0])])
def test_worked_examples(method, d, middle):
    # The middle point is pulled toward the line through the ends and stops at its bound; the
    # normal at the middle point is (0, -1), so both kinds of bounds give the same path.
    result = Path2D(points=TRIANGLE).smoothed_path_elastic_band(d, method).points
    assert np.allclose(result, [[0.0, 0.0], middle, [2.0, 0.0]], rtol=0, atol=1e-4)


def random_path(rng, n):
    points, heading = [[rng.uniform(-5, 5), rng.uniform(-5, 5)]], rng.uniform(-math.pi, math.pi)
    for _ in range(n - 1):
        heading += rng.uniform(-1.0, 1.0)
        step = rng.uniform(0.2, 2.0)
        points.append(
            [points[-1][0] + step * math.cos(heading), points[-1][1] + step * math.sin(heading)]
        )
    return points


@pytest.mark.parametrize("method", [SQUARE, ORTHOGONAL])
@pytest.mark.parametrize("seed", range(8))
def test_result_is_feasible_and_optimal(method, seed):
    rng = random.Random(seed)
    points = random_path(rng, rng.randint(3, 7))
    d = rng.choice([0.0, 0.05, 0.3, 1.0, 4.0])
    if method == ORTHOGONAL and seed % 2:
        d = -d  # a negative deviation acts as its absolute value
    result = Path2D(points=points).smoothed_path_elastic_band(d, method)
    assert result is not None
    assert_feasible(points, result.points, d, method)
    assert objective(result.points) == pytest.approx(optimum(points, d, method), abs=OBJ)


@pytest.mark.parametrize("method", [SQUARE, ORTHOGONAL])
def test_larger_path_against_exact_optimum(method):
    # Enough interior points for both active and inactive bounds at once.
    rng = random.Random(99)
    points = [
        [0.7 * i + rng.uniform(-0.1, 0.1), math.sin(0.6 * i) + rng.uniform(-0.3, 0.3)]
        for i in range(9)
    ]
    result = Path2D(points=points).smoothed_path_elastic_band(0.15, method).points
    assert_feasible(points, result, 0.15, method)
    assert objective(result) == pytest.approx(optimum(points, 0.15, method), abs=OBJ)
    assert objective(result) < objective(points)


def test_geo_referenced_coordinates():
    # Coordinates of a projected map grid (metres, millions from the origin) smooth the same way.
    offset = np.array([512345.25, 5412345.75])
    points = (np.array(TRIANGLE) + offset).tolist()
    for method in (SQUARE, ORTHOGONAL):
        result = Path2D(points=points).smoothed_path_elastic_band(0.5, method).points
        assert np.allclose(np.array(result) - offset, [[0, 0], [1, 0.5], [2, 0]], rtol=0, atol=1e-4)


def arc(radius, n):
    """A clean circular arc through the origin, one point per metre."""
    return [[radius * math.sin(i / radius), radius * (1 - math.cos(i / radius))] for i in range(n)]


def utm_lane(n):
    """A gently curving lane with centimetre noise, in projected map coordinates."""
    rng = np.random.default_rng(3)
    s = np.arange(n, dtype=float)
    x = 512345.25 + s + rng.normal(0.0, 0.05, n)
    y = 5412345.75 + 15.0 * np.sin(s / 150.0) + rng.normal(0.0, 0.05, n)
    return np.stack([x, y], axis=1).tolist()


def gps_track():
    """A recorded drive: 30 cm noise, a stop with 20 repeated fixes, then a turn of 100 degrees."""
    rng = np.random.default_rng(5)
    points, x, y, heading = [], 500000.0, 5400000.0, 0.3
    for i in range(600):
        if 200 <= i < 220:
            points.append(list(points[-1]))
            continue
        if i == 300:
            heading += math.radians(100)
        x, y = x + math.cos(heading), y + math.sin(heading)
        points.append([x + rng.normal(0.0, 0.3), y + rng.normal(0.0, 0.3)])
    return points


def second_difference_gradient(v):
    """Gradient of sum((v[k] - 2 v[k+1] + v[k+2])^2) with respect to every entry of v."""
    dd = v[:-2] - 2 * v[1:-1] + v[2:]
    g = np.zeros_like(v)
    g[:-2] += 2 * dd
    g[1:-1] -= 4 * dd
    g[2:] += 2 * dd
    return g


def check_certified(points, result, d, method):
    """Worst constraint violation and certified excess of the objective over the optimum.

    With the end points fixed, the problem is a convex QP over a box: the interior x and y with
    SquareBounds, the normal offsets s with OrthogonalBounds. At a point w of the box with
    gradient g, convexity gives f* >= f(w) + min over the box of g'(v - w), so f(result) - that
    bound is an upper bound on the result's excess over the true optimum (a KKT certificate:
    it is zero exactly at the optimum). Returns (violation, excess, objective).
    """
    p, r = np.asarray(points, dtype=float), np.asarray(result, dtype=float)
    p, r = p - p[0], r - p[0]  # the objective only sees differences
    violation = float(np.max(np.abs(r[[0, -1]] - p[[0, -1]])))
    move = r[1:-1] - p[1:-1]
    if method == SQUARE:
        violation = max(violation, float(np.max(np.abs(move)) - d))
        lo, hi = p[1:-1] - d, p[1:-1] + d
        w = np.clip(r[1:-1], lo, hi)
        q = np.concatenate([p[:1], w, p[-1:]])
        g = np.stack(
            [second_difference_gradient(q[:, 0]), second_difference_gradient(q[:, 1])], axis=1
        )[1:-1]
    else:
        nrm = normals(p)
        tangent = np.stack([-nrm[:, 1], nrm[:, 0]], axis=1)
        across = np.sum(move * nrm, axis=1)
        violation = max(
            violation,
            float(np.max(np.abs(np.sum(move * tangent, axis=1)))),
            float(np.max(np.abs(across))) - d,
        )
        lo, hi = -np.ones(len(nrm)), np.ones(len(nrm))
        w = np.clip(across / d, lo, hi)
        q = np.concatenate([p[:1], p[1:-1] + nrm * (d * w)[:, None], p[-1:]])
        gq = np.stack(
            [second_difference_gradient(q[:, 0]), second_difference_gradient(q[:, 1])], axis=1
        )
        g = d * np.sum(gq[1:-1] * nrm, axis=1)
    bound = objective(q) - float(np.sum(np.maximum(g * (w - lo), g * (w - hi))))
    return violation, objective(r) - bound, objective(r)


# Feasible problems (the input itself meets every constraint) that were once answered with None
# (the arcs, OrthogonalBounds) or short of the duality-gap tolerance (the map-coordinate paths).
HARD_PATHS = {
    "arc r=300 n=1000": lambda: arc(300.0, 1000),
    "arc r=300 n=3000": lambda: arc(300.0, 3000),
    "arc r=3000 n=2000": lambda: arc(3000.0, 2000),
    "straight line": lambda: [[0.7 * i + 3.0, -0.4 * i + 1.0] for i in range(1000)],
    "noisy lane, map coordinates": lambda: utm_lane(2000),
    "gps track, stop and sharp turn": gps_track,
}


@pytest.mark.parametrize("d", [0.05, 0.2, 0.5, 2.0])
@pytest.mark.parametrize("method", [SQUARE, ORTHOGONAL], ids=["SquareBounds", "OrthogonalBounds"])
@pytest.mark.parametrize("name", list(HARD_PATHS))
def test_feasible_paths_are_solved_to_the_tolerances(name, method, d):
    points = HARD_PATHS[name]()
    result = Path2D(points=points).smoothed_path_elastic_band(d, method)
    assert result is not None
    violation, excess, value = check_certified(points, result.points, d, method)
    assert violation <= 1e-4
    assert excess <= 1e-4 * max(1.0, value)


@pytest.mark.parametrize("method", [SQUARE, ORTHOGONAL], ids=["SquareBounds", "OrthogonalBounds"])
def test_any_finite_scale_smooths_like_metres(method):
    # The recorded drive in map coordinates, given in units from 1e-150 to 1e150 of a metre:
    # scaled back, every answer has the objective of the metre answer, and its points lie where
    # the metre answer's do (the optimum is flat: within the tolerances they may differ by
    # millimetres).
    metres = np.array(gps_track())
    d = 0.2
    reference = np.array(
        Path2D(points=metres.tolist()).smoothed_path_elastic_band(d, method).points
    )
    best = objective(reference - metres[0])
    assert best < 0.6 * objective(metres - metres[0])
    for scale in (1e-150, 1e-3, 1e3, 1e150):
        result = Path2D(points=(metres * scale).tolist()).smoothed_path_elastic_band(
            d * scale, method
        )
        assert result is not None, scale
        back = np.array(result.points) / scale
        assert np.allclose(back, reference, rtol=0, atol=0.05 * d), scale
        assert objective(back - metres[0]) == pytest.approx(best, rel=1e-5), scale


def test_deviations_beyond_the_path_size():
    # The stop and the turn of the recorded drive span about 200 metres. A square that wide lets
    # every coordinate straighten: the points end evenly spaced on the chord. Moves along the
    # normals cannot straighten it; once the bound no longer binds, the answer is the
    # least-squares optimum over unbounded offsets, whatever the deviation.
    points = np.array(gps_track()[180:380])
    path = Path2D(points=points.tolist())
    p = points - points[0]
    m = len(p) - 2
    D = np.zeros((m, m + 2))
    for k in range(m):
        D[k, k : k + 3] = [1.0, -2.0, 1.0]
    nrm = normals(p)
    c = np.vstack([D[:, 1:-1] * nrm[:, 0], D[:, 1:-1] * nrm[:, 1]])
    c0 = np.concatenate([D @ p[:, 0], D @ p[:, 1]])
    best = float(np.sum((c0 + c @ np.linalg.lstsq(c, -c0, rcond=None)[0]) ** 2))
    step = float(np.mean(np.hypot(*np.diff(points, axis=0).T)))
    chord = points[0] + np.linspace(0.0, 1.0, len(points))[:, None] * (points[-1] - points[0])
    for d in (1e3, 1e9, 1e200):
        square = np.array(path.smoothed_path_elastic_band(d, SQUARE).points)
        assert np.allclose(square, chord, rtol=0, atol=1e-6), d
        result = path.smoothed_path_elastic_band(d, ORTHOGONAL)
        assert result is not None, d
        value = objective(np.array(result.points) - points[0])
        assert best - 1e-9 * best <= value <= best + max(1e-4 * step**2, 1e-4 * best), d


@pytest.mark.parametrize("method", [SQUARE, ORTHOGONAL])
@pytest.mark.parametrize("d", [0.0, 0.5, 3.0])
def test_straight_evenly_spaced_path_is_kept(method, d):
    points = [[1.5 * i - 2.0, -0.75 * i + 1.0] for i in range(6)]
    result = Path2D(points=points).smoothed_path_elastic_band(d, method).points
    assert np.allclose(result, points, rtol=0, atol=POS)


def test_zero_orthogonal_deviation_ties_every_point():
    points = random_path(random.Random(5), 7)
    result = Path2D(points=points).smoothed_path_elastic_band(0.0, ORTHOGONAL).points
    assert np.allclose(result, points, rtol=0, atol=FEAS)


def test_negative_orthogonal_deviation_acts_as_its_absolute_value():
    points = random_path(random.Random(3), 6)
    path = Path2D(points=points)
    negative = path.smoothed_path_elastic_band(-0.4, ORTHOGONAL).points
    positive = path.smoothed_path_elastic_band(0.4, ORTHOGONAL).points
    assert np.allclose(negative, positive, rtol=0, atol=POS)
    assert objective(negative) == pytest.approx(objective(positive), abs=OBJ)


@pytest.mark.parametrize("n", [3, 50])
def test_negative_square_deviation_is_infeasible(n):
    points = [[float(i), float(i % 2)] for i in range(n)]
    assert Path2D(points=points).smoothed_path_elastic_band(-1.0, SQUARE) is None


@pytest.mark.parametrize(
    "points", [[[1.5, -2.0]], [[1.0, 2.0], [3.0, 5.0]], [[4.0, 4.0], [4.0, 4.0]]]
)
@pytest.mark.parametrize("method", [SQUARE, ORTHOGONAL])
@pytest.mark.parametrize("d", [1.0, -1.0, 0.0])
def test_paths_without_interior_points_come_back(points, method, d):
    result = Path2D(points=points).smoothed_path_elastic_band(d, method)
    assert np.allclose(result.points, points, rtol=0, atol=FEAS)


def test_empty_path_fails(fatal_error):
    path = Path2D(points=[])
    for method in (SQUARE, ORTHOGONAL):
        with pytest.raises(
            fatal_error, match="^index out of bounds: the len is 0 but the index is 0$"
        ):
            path.smoothed_path_elastic_band(1.0, method)
    assert repr(path).startswith("Path2D { path: Path2D { points: [], x: [], y: []")


@pytest.mark.parametrize(
    "points, d",
    [
        (TRIANGLE, math.nan),
        (TRIANGLE, math.inf),
        (TRIANGLE, -math.inf),
        ([[0.0, 0.0], [1.0, math.nan], [2.0, 0.0]], 1.0),
        ([[0.0, 0.0], [math.inf, 1.0], [2.0, 0.0]], 1.0),
        ([[math.nan, 0.0], [3.0, 1.0]], 1.0),
        ([[0.0, 0.0], [1.0, 1.0], [2.0, -math.inf]], 1.0),
    ],
)
@pytest.mark.parametrize("method", [SQUARE, ORTHOGONAL])
def test_non_finite_input_gives_none(points, d, method):
    assert Path2D(points=points).smoothed_path_elastic_band(d, method) is None


@pytest.mark.parametrize("d", [math.nan, math.inf, -1.0])
@pytest.mark.parametrize("method", [SQUARE, ORTHOGONAL])
def test_two_points_come_back_whatever_the_deviation(d, method):
    # No interior point can move, so the deviation bounds nothing.
    assert Path2D(points=[[0.0, 0.0], [3.0, 1.0]]).smoothed_path_elastic_band(d, method).points == [
        [0.0, 0.0],
        [3.0, 1.0],
    ]


def test_result_is_a_fresh_path_and_the_input_is_unchanged():
    points = random_path(random.Random(8), 6)
    path = Path2D(points=points)
    path.add_associated_values([float(i) for i in range(6)])
    result = path.smoothed_path_elastic_band(0.2, SQUARE)
    assert len(result.points) == 6
    assert result.associated_values(0) is None
    assert EMPTY_CACHES + ", associated_values: [] }" in repr(result)
    assert path.points == points
    assert path.associated_values(0) == [float(i) for i in range(6)]
    # The orientation was read (and cached) for both kinds of bounds; nothing else.
    assert "orientation: Some(" in repr(path) and "curvature: None" in repr(path)


def test_arguments():
    path = Path2D(points=TRIANGLE)
    default = path.smoothed_path_elastic_band(0.5).points
    assert default == path.smoothed_path_elastic_band(0.5, ORTHOGONAL).points
    assert (
        default
        == path.smoothed_path_elastic_band(max_deviation=0.5, elastic_band_type=ORTHOGONAL).points
    )
    assert path.smoothed_path_elastic_band(2).points == path.smoothed_path_elastic_band(2.0).points
    for bad in (None, 0, "SquareBounds"):
        with raises_message(TypeError, "argument 'elastic_band_type': "):
            path.smoothed_path_elastic_band(0.5, bad)
    with raises_message(TypeError, "argument 'max_deviation': "):
        path.smoothed_path_elastic_band("0.5")
    with pytest.raises(OverflowError):
        path.smoothed_path_elastic_band(10**400)

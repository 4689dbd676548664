"""Path2D.resampled_path: sample positions, linear and Catmull-Rom interpolation, failures."""

import bisect
import math
import random

import pytest

from helpers import raises_message
from trackgeom import InterpolationMethod, Path2D, ResamplingMethod

Linear, Cubic = InterpolationMethod.Linear, InterpolationMethod.Cubic
by_number, by_distance = ResamplingMethod.by_number_points, ResamplingMethod.by_sampling_distance
MISSING = "a value that must be present is missing"
INDEX_0 = "index out of bounds: the len is 0 but the index is 0"


# ---- an independent model of the interpolation, in plain Python floats ---------------------


def model_keys(t, values):
    """Keys sorted stably by parameter, then the three added keys, each added and sorted again."""
    keys = sorted(zip(t, values), key=lambda k: k[0])
    # Where adding 0.01 or 0.02 rounds back (t of 2^46 and more), the next numbers above.
    after1 = t[-1] + 0.01 if t[-1] + 0.01 > t[-1] else math.nextafter(t[-1], math.inf)
    after2 = t[-1] + 0.02 if t[-1] + 0.02 > after1 else math.nextafter(after1, math.inf)
    for key in [(-1.0, values[0]), (after1, values[-1]), (after2, values[-1])]:
        keys = sorted(keys + [key], key=lambda k: k[0])
    return keys


def model_evaluate(keys, params, p, cubic):
    """The interpolant at p; `params` are the keys' parameters (ascending)."""
    i = bisect.bisect_right(params, p) - 1  # the last key at or before p
    if i < 0 or i == len(keys) - 1:
        return None
    (t0, v0), (t1, v1) = keys[i], keys[i + 1]
    u = (p - t0) / (t1 - t0)
    if not cubic:
        return u * v1 + (1 - u) * v0
    if i < 1 or i > len(keys) - 3:
        return None
    (tp, vp), (t2, v2) = keys[i - 1], keys[i + 2]
    u2 = u * u
    u3 = u2 * u
    h00, h10, h01, h11 = 2 * u3 - 3 * u2 + 1, u3 - 2 * u2 + u, 3 * u2 - 2 * u3, u3 - u2
    m0 = (t1 - t0) * (v1 - vp) / (t1 - tp)
    m1 = (t1 - t0) * (v2 - v0) / (t2 - t0)
    return h00 * v0 + h10 * m0 + h01 * v1 + h11 * m1


def model_linspace(end, n):
    step = (end - 0.0) / (float(n) - 1.0) if n >= 2 else 0.0
    return [0.0] + [i * step + 0.0 for i in range(1, n - 1)] + [end] if n >= 2 else [end]


def model_resample(path, positions, cubic):
    t = path.path_length_per_point
    n = len(t)

    def sample(values):
        keys = model_keys(t, values[:n] + values[-1:])  # trailing keys use the last stored value
        params = [k[0] for k in keys]
        out = []
        for p in positions:
            v = model_evaluate(keys, params, p, cubic)
            out.append(0.0 if v is None else v)
        return out

    return [list(pt) for pt in zip(sample(path.x), sample(path.y))], sample


def curvy_path(n, seed):
    rng = random.Random(seed)
    pts, x, y = [], 0.0, 0.0
    for _ in range(n):
        pts.append([x, y])
        step = rng.choice([0.0, 0.25, 1.0, rng.random() * 3])  # includes repeated points
        angle = rng.random() * 2.0
        x, y = x + step * math.cos(angle), y + step * math.sin(angle)
    return pts


# ---- worked examples --------------------------------------------------------------------------


P3 = [[0, 0], [1, 0], [3, 0]]
U24 = (2.4 - 1.0) / (3.0 - 1.0)


@pytest.mark.parametrize(
    "points, method, kind, expected_x",
    [
        (P3, by_number(4), Linear, [0, 1, 2, 3]),
        (P3, by_number(1), Linear, [3]),
        (P3, by_number(2), Linear, [0, 3]),
        # positions 0, 1.2, 2.4; 2.4 lies on the segment [1, 3] at u = 1.4 / 2
        (P3, by_distance(1.2, True), Linear, [0, 1.2, U24 * 3.0 + (1 - U24) * 1.0]),
        (P3, by_distance(1.2, False), Linear, [0, 1.2, U24 * 3.0 + (1 - U24) * 1.0, 3]),
        (P3, by_distance(5.0, True), Linear, [0]),
        (P3, by_distance(5.0, False), Linear, [0, 3]),
        ([[0, 0], [3, 0]], by_distance(1.0, False), Linear, [0, 1, 2, 3]),
        ([[0, 0], [3.005, 0]], by_distance(1.0, False), Linear, [0, 1, 2, 3]),
        ([[0, 0], [1, 0], [2, 0], [3, 0]], by_number(7), Linear, [0, 0.5, 1, 1.5, 2, 2.5, 3]),
        (
            [[0, 0], [1, 0], [2, 0], [3, 0]],
            by_number(7),
            Cubic,
            [0, 0.4375, 1, 1.5, 2, 2.5 + 0.125 * 0.01 / 1.01, 3],
        ),
        # L = 0: every position evaluates to the (only) point
        ([[2, 1], [2, 1], [2, 1]], by_number(3), Cubic, [2, 2, 2]),
        ([[2, 1], [2, 1]], by_distance(1.0, False), Linear, [2]),
    ],
)
def test_worked_examples(points, method, kind, expected_x):
    p = Path2D(points=points)
    r = p.resampled_path(method, kind)
    assert r.x == [float(v) for v in expected_x]
    assert r.points == [[x, y] for x, y in zip(r.x, r.y)]


def test_cubic_end_segments_pinned():
    # The added keys shrink the end tangents, so even a straight, even path moves in its first and
    # last segment; the interior segment is reproduced exactly.
    r = Path2D(points=[[0, 0], [1, 0], [2, 0], [3, 0]]).resampled_path(by_number(7), Cubic)
    assert r.x[1] == 0.4375
    assert r.x[5] == pytest.approx(2.5012376, abs=1e-7)
    assert r.y == [0.0] * 7


@pytest.mark.parametrize("kind", [Linear, Cubic])
@pytest.mark.parametrize(
    "points, method",
    [
        (curvy_path(40, 1), by_number(97)),
        (curvy_path(40, 2), by_number(13)),
        (curvy_path(25, 3), by_distance(0.37, False)),
        (curvy_path(25, 4), by_distance(0.37, True)),
        ([[0, 0], [1, 0], [1, 0], [1, 0], [2, 1]], by_number(9)),  # repeated points
        ([[0, 0], [1, 1], [1, 1], [2, 0]], by_distance(0.5, False)),
        # long grids, walked in blocks: several positions per segment, several segments (and
        # runs of repeated points) per position, a grid that stops short of the last point
        (curvy_path(1500, 5), by_number(4001)),
        (curvy_path(3000, 6), by_number(1103)),
        (curvy_path(400, 7), by_distance(0.05, False)),
    ],
)
def test_matches_the_model_bit_for_bit(points, method, kind):
    p = Path2D(points=points)
    p.add_associated_values([float(i * i) for i in range(len(points))])
    p.add_associated_values(p.x)
    r = p.resampled_path(method, kind)
    t = p.path_length_per_point
    if isinstance(method, ResamplingMethod.ByNumberPoints):
        positions = model_linspace(t[-1], method.number_points)
    else:
        s = method.sampling_distance
        q = float(math.floor(t[-1] / s))
        positions = model_linspace(s * q, int(q) + 1)
        if not method.drop_last and abs(s * q - t[-1]) > 0.01:
            positions.append(t[-1])
    expected_points, sample = model_resample(p, positions, kind == Cubic)
    assert r.points == expected_points
    assert r.associated_values(0) == sample(p.associated_values(0))
    # the values use the same keys as the coordinates: a copy of x resamples to the new x
    assert r.associated_values(1) == r.x
    assert r.associated_values(2) is None


@pytest.mark.parametrize("kind", [Linear, Cubic])
def test_longer_coordinate_sequence_feeds_the_trailing_keys(kind):
    p = Path2D(x=[0.0, 1.0, 2.0, 3.0, 9.0], y=[0.0, 0.0, 0.0, 0.0])
    positions = model_linspace(3.0, 11) + [3.005]
    r = p.resampled_path(by_number(11), kind)
    expected, _ = model_resample(p, positions[:-1], kind == Cubic)
    assert r.points == expected
    assert r.x[-1] == 3.0  # the last position is L itself


def test_values_resampled_alongside():
    p = Path2D(points=P3)
    assert p.add_associated_values([0, 10, 30]) == 0
    r = p.resampled_path(by_number(4), Linear)
    assert r.associated_values(0) == [0.0, 10.0, 20.0, 30.0]
    assert r.associated_values(1) is None


@pytest.mark.parametrize("points", [[], [[1.5, -2.0]]])
@pytest.mark.parametrize(
    "method",
    [
        by_number(0),
        by_number(5),
        by_distance(0.0, False),
        by_distance(math.nan, True),
        by_distance(-1.0, False),
    ],
)
@pytest.mark.parametrize("kind", [Linear, Cubic])
def test_fewer_than_two_points_is_a_copy(points, method, kind):
    p = Path2D(points=points)
    p.add_associated_values([7.0] * len(points))
    p.path_length_per_point  # a filled cache is copied as well
    r = p.resampled_path(method, kind, epsilon=-1.0)
    assert r is not p
    assert repr(r) == repr(p)


def test_input_unchanged_and_result_caches_empty():
    p = Path2D(points=P3)
    p.add_associated_values([1, 2, 3])
    r = p.resampled_path(by_number(5), Cubic)
    assert repr(p) == (
        "Path2D { path: Path2D { points: [[0.0, 0.0], [1.0, 0.0], [3.0, 0.0]], x: [0.0, 1.0, 3.0], "
        "y: [0.0, 0.0, 0.0], path_length_per_point: Some([0.0, 1.0, 3.0]), orientation: None, "
        "unit_tangent_vector: None, curvature: None, associated_values: [[1.0, 2.0, 3.0]] } }"
    )
    assert (
        ", path_length_per_point: None, orientation: None, unit_tangent_vector: None, curvature: None,"
        in repr(r)
    )


def test_keywords_and_defaults():
    p = Path2D(points=P3)
    a = p.resampled_path(
        resampling_method=by_distance(1.2, drop_last=False), resampling_type=Cubic, epsilon=0.7
    )
    assert len(a.points) == 3  # |2.4 - 3| = 0.6 is not above epsilon 0.7
    assert (
        p.resampled_path(by_number(4)).points == p.resampled_path(by_number(4), Linear, 0.01).points
    )
    assert p.resampled_path(ResamplingMethod.ByNumberPoints(4)).x == [0.0, 1.0, 2.0, 3.0]
    assert p.resampled_path(ResamplingMethod.BySamplingDistance(1.2, True)).x[1] == 1.2


@pytest.mark.parametrize(
    "args, message",
    [
        (
            (5,),
            "argument 'resampling_method': 'int' object cannot be converted to 'ResamplingMethod'",
        ),
        (
            (Linear,),
            "argument 'resampling_method': 'InterpolationMethod' object cannot be converted to 'ResamplingMethod'",
        ),
        (
            (by_number(2), 1),
            "argument 'resampling_type': 'int' object cannot be converted to 'InterpolationMethod'",
        ),
        (
            (by_number(2), None),
            "argument 'resampling_type': 'NoneType' object cannot be converted to 'InterpolationMethod'",
        ),
        ((by_number(2), Linear, "x"), "argument 'epsilon': must be real number, not str"),
        # the first failing argument is reported
        (
            (5, 1, "x"),
            "argument 'resampling_method': 'int' object cannot be converted to 'ResamplingMethod'",
        ),
    ],
)
def test_argument_errors(args, message):
    with raises_message(TypeError, message):
        Path2D(points=P3).resampled_path(*args)


@pytest.mark.parametrize(
    "points, method, error, message",
    [
        (P3, by_number(0), "FatalError", INDEX_0),
        (P3, by_distance(0.0, False), "FatalError", INDEX_0),
        (
            P3,
            by_distance(1e-300, True),
            "FatalError",
            INDEX_0,
        ),  # L / s above the largest count wraps to 0
        (P3, by_distance(-0.0, False), "FatalError", MISSING),
        # a negative distance makes no grid either, as -0.0 does: no made-up points
        (P3, by_distance(-2.0, False), "FatalError", MISSING),
        (P3, by_distance(-1.0, True), "FatalError", MISSING),
        (P3, by_distance(-1e-300, False), "FatalError", MISSING),
        (P3, by_distance(-math.inf, True), "FatalError", MISSING),
        ([[1, 1], [1, 1]], by_distance(-1.0, False), "FatalError", MISSING),
        (P3, by_distance(math.nan, False), "FatalError", MISSING),
        (P3, by_distance(math.inf, False), "FatalError", MISSING),
        ([[1, 1], [1, 1]], by_distance(0.0, False), "FatalError", MISSING),
        ([[0, 0], [math.nan, 0], [1, 1]], by_number(3), "FatalError", MISSING),
        # sample counts whose storage cannot exist
        (P3, by_number(2**64 - 1), "FatalError", "capacity overflow"),
        (P3, by_number(2**61), "FatalError", "capacity overflow"),
        ([[0, 0], [1000, 0]], by_distance(1e-16, False), "FatalError", "capacity overflow"),
        (P3, by_number(10**12), "MemoryError", None),
        ([[0, 0], [1000, 0]], by_distance(1e-15, False), "MemoryError", None),
    ],
)
@pytest.mark.parametrize("kind", [Linear, Cubic])
def test_failures_leave_the_path_unchanged(points, method, error, message, kind):
    p = Path2D(points=points)
    p.add_associated_values([1.0] * len(points))
    p.path_length_per_point
    before = repr(p)
    with pytest.raises(BaseException) as info:
        p.resampled_path(method, kind)
    assert type(info.value).__name__ == error
    if message is not None:
        assert str(info.value) == message
    assert repr(p) == before
    assert p.add_associated_values([2.0] * len(points)) == 1  # the borrow was released


def test_infinite_length_gives_a_result():
    r = Path2D(points=[[0, 0], [math.inf, 0]]).resampled_path(by_number(3))
    assert len(r.points) == 3


@pytest.mark.parametrize("length", [2.0**46, 2.0**47, 3.0 * 2.0**50, 2.0**53, 1e150])
@pytest.mark.parametrize("interpolation", [InterpolationMethod.Linear, InterpolationMethod.Cubic])
@pytest.mark.parametrize("method", ["count", "distance"])
def test_very_long_paths_end_at_their_last_point(length, interpolation, method):
    # Beyond 2^46 adding 0.01 to the path length is lost to rounding; the last sample must still
    # be the last point, with its associated value.
    path = Path2D(points=[[0.0, 0.0], [0.6 * length, 1.0], [length, 2.0]])
    path.add_associated_values([5.0, 6.0, 7.0])
    by = (
        ResamplingMethod.by_number_points(4)
        if method == "count"
        else ResamplingMethod.by_sampling_distance(length / 3.5, False)
    )
    resampled = path.resampled_path(by, interpolation)
    assert resampled.points[0] == [0.0, 0.0]
    assert resampled.points[-1] == [length, 2.0]
    assert resampled.associated_values(0)[-1] == 7.0

"""index_from_point and path_length_from_point: end-point rules, segment scan, arguments."""

import math
import random

import pytest

from helpers import raises_message
from trackgeom import Path2D

NAN = float("nan")
INF = float("inf")

LINE = [[0.0, 0.0], [10.0, 0.0]]
CORNER = [[0.0, 0.0], [10.0, 0.0], [10.0, 10.0]]
CLOSED = [[0.0, 0.0], [10.0, 0.0], [10.0, 10.0], [0.0, 0.0]]
REPEATED_INNER = [[0.0, 0.0], [10.0, 0.0], [10.0, 0.0], [20.0, 0.0]]
REPEATED_FIRST = [[0.0, 0.0], [0.0, 0.0], [10.0, 0.0]]


# (path, point, epsilon, index, path length); None for both means outside the path.
CASES = {
    "foot in the middle": (LINE, [5.0, 3.0], 0.01, 0, 5.0),
    "before the start": (LINE, [-1.0, 0.0], 0.01, None, None),
    "t = 1 is not on the segment": (LINE, [10.0, 5.0], 0.01, None, None),
    "last point": (LINE, [10.0, 0.0], 0.01, 1, 10.0),
    "last point, per-coordinate box": (LINE, [10.4, 0.4], 0.5, 1, 10.0),
    "first point, signed offset ahead": (LINE, [0.25, 0.0], 0.5, 0, 0.25),
    "first point, signed offset behind": (LINE, [-0.25, 0.0], 0.5, 0, -0.25),
    "first point, offset across": (LINE, [0.004, 0.003], 0.01, 0, 0.004),
    "epsilon 0, exact end": (LINE, [10.0, 0.0], 0.0, 1, 10.0),
    "epsilon 0, near end": (LINE, [10.0, 1e-9], 0.0, None, None),
    "negative epsilon: no last-point rule": (LINE, [10.0, 0.0], -1.0, None, None),
    "negative epsilon: first point by the scan": (LINE, [0.0, 0.0], -1.0, 0, 0.0),
    "negative epsilon: before the start": (LINE, [-0.001, 0.0], -1.0, None, None),
    "NaN epsilon": (LINE, [10.0, 0.0], NAN, None, None),
    "tie goes to the lower index": (CORNER, [9.0, 1.0], 0.01, 0, 9.0),
    "strictly nearer later segment": (CORNER, [9.0, 5.0], 0.01, 1, 15.0),
    "second segment": (CORNER, [11.0, 5.0], 0.01, 1, 15.0),
    "inner point is t = 0 of the next segment": (CORNER, [10.0, 0.0], 0.01, 1, 10.0),
    "inner point, epsilon 0": (CORNER, [10.0, 0.0], 0.0, 1, 10.0),
    "outside the corner": (CORNER, [12.0, -2.0], 0.01, None, None),
    "inside the corner, first segment only": (CORNER, [5.0, -1.0], 0.01, 0, 5.0),
    "closed path, first point wins": (CLOSED, [0.0, 0.0], 0.01, 0, 0.0),
    "closed path, near both ends": (CLOSED, [0.005, 0.005], 0.01, 0, 0.005),
    "closed path, last segment": (CLOSED, [5.0, 5.0], 0.01, 2, 10.0 + 10.0 + math.sqrt(200.0) / 2),
    "repeated inner point skipped": (REPEATED_INNER, [10.0, 1.0], 0.01, 2, 10.0),
    "on a repeated inner point": (REPEATED_INNER, [10.0, 0.0], 0.01, 2, 10.0),
    "before a repeated inner point": (REPEATED_INNER, [5.0, 1.0], 0.01, 0, 5.0),
    # A zero-length first segment leaves the offset undefined: the start's length is used.
    "first point, zero-length first segment": (REPEATED_FIRST, [0.005, 0.0], 0.01, 0, 0.0),
    "after a repeated first point": (REPEATED_FIRST, [5.0, 1.0], 0.01, 1, 5.0),
    "one point, on it": ([[1.0, 1.0]], [1.0, 1.0], 0.01, 0, 0.0),
    "one point, within epsilon": ([[1.0, 1.0]], [1.005, 0.995], 0.01, 0, 0.0),
    "one point, elsewhere": ([[1.0, 1.0]], [2.0, 2.0], 0.01, None, None),
    "empty path": ([], [0.0, 0.0], 0.01, None, None),
    "empty path, infinite epsilon": ([], [0.0, 0.0], INF, None, None),
    "NaN x": (CORNER, [NAN, 1.0], 0.01, None, None),
    "NaN y": (CORNER, [9.0, NAN], 0.01, None, None),
    "NaN x at an end, infinite epsilon": (CORNER, [NAN, 0.0], INF, None, None),
    "infinite x": (CORNER, [INF, 1.0], 0.01, None, None),
}


@pytest.mark.parametrize("points, point, epsilon, index, length", CASES.values(), ids=CASES.keys())
def test_projection_rules(points, point, epsilon, index, length):
    path = Path2D(points)
    got_index = path.index_from_point(point, epsilon)
    got_length = path.path_length_from_point(point, epsilon=epsilon)
    assert got_index == index and type(got_index) is type(index)
    assert got_length == length and type(got_length) is type(length)


def test_default_epsilon_is_001():
    path = Path2D(LINE)
    assert path.index_from_point([10.01, 0.0]) == 1
    assert path.index_from_point([10.02, 0.0]) is None
    assert path.path_length_from_point([-0.01, 0.0]) == -0.01
    assert path.path_length_from_point([-0.02, 0.0]) is None


def _reference(points, p, eps):
    """The projection rules written out in plain Python (index, path length)."""

    def near(a):
        return abs(p[0] - a[0]) <= eps and abs(p[1] - a[1]) <= eps

    n = len(points)
    lengths = [0.0]
    for a, b in zip(points, points[1:]):
        dx, dy = b[0] - a[0], b[1] - a[1]
        lengths.append(lengths[-1] + math.sqrt(dx * dx + dy * dy))
    if n == 0:
        return None, None
    if near(points[0]):
        index = 0
    elif near(points[-1]):
        index = n - 1
    else:
        index, best = None, None
        for i in range(n - 1):
            (ax, ay), (bx, by) = points[i], points[i + 1]
            dx, dy = bx - ax, by - ay
            den = dx * dx + dy * dy
            if den == 0.0:
                continue
            t = ((p[0] - ax) * dx + (p[1] - ay) * dy) / den
            if not 0.0 <= t < 1.0:
                continue
            qx, qy = ax + dx * t, ay + dy * t
            dist = math.sqrt((qx - p[0]) * (qx - p[0]) + (qy - p[1]) * (qy - p[1]))
            if best is None or dist < best:
                index, best = i, dist
        if index is None:
            return None, None
    if index + 1 >= n:
        return index, lengths[index]
    (ax, ay), (bx, by) = points[index], points[index + 1]
    dx, dy = bx - ax, by - ay
    den = dx * dx + dy * dy
    if den == 0.0:
        return index, lengths[index]
    return index, lengths[index] + math.sqrt(den) * (((p[0] - ax) * dx + (p[1] - ay) * dy) / den)


@pytest.mark.parametrize("seed", range(20))
def test_matches_plain_arithmetic_to_the_last_bit(seed):
    rng = random.Random(seed)
    # Small integer grids make exact ties and points on vertices common; scaled floats do not.
    scale = rng.choice([1.0, 0.1, 1e-3, 1e6])
    grid = rng.choice([True, False])

    def coord():
        return float(rng.randint(-4, 4)) * scale if grid else rng.uniform(-4, 4) * scale

    points = [[coord(), coord()] for _ in range(rng.randint(2, 12))]
    if seed % 5 == 0:
        points.insert(rng.randrange(len(points)), list(rng.choice(points)))
    path = Path2D(points)
    for _ in range(50):
        p = [coord(), coord()]
        eps = rng.choice([0.0, 0.01 * scale, 0.5 * scale, -1.0])
        index, length = _reference(points, p, eps)
        assert path.index_from_point(p, eps) == index
        got = path.path_length_from_point(p, eps)
        assert got == length, (points, p, eps)


def test_point_accepts_tuples_and_arrays():
    np = pytest.importorskip("numpy")
    path = Path2D(CORNER)
    for point in (
        (11, 5),
        np.array([11.0, 5.0]),
        np.array([11, 5], dtype=np.int32),
        [np.float32(11.0), np.int64(5)],
    ):
        assert path.index_from_point(point) == 1
        assert path.path_length_from_point(point) == 15.0


class Floaty:
    def __float__(self):
        return 0.25


def test_epsilon_and_coordinates_go_through_float():
    path = Path2D(LINE)
    assert path.path_length_from_point([Floaty(), 0], epsilon=Floaty()) == 0.25
    assert path.index_from_point([10, True], epsilon=1) == 1


@pytest.mark.parametrize("method", ["index_from_point", "path_length_from_point"])
@pytest.mark.parametrize(
    "args, kwargs, error, message",
    [
        (([1.0, 2.0, 3.0],), {}, ValueError, "expected a sequence of length 2 (got 3)"),
        (([1.0],), {}, ValueError, "expected a sequence of length 2 (got 1)"),
        (([],), {}, ValueError, "expected a sequence of length 2 (got 0)"),
        ((), {"point": "abc"}, ValueError, "expected a sequence of length 2 (got 3)"),
        ((5,), {}, TypeError, "argument 'point': 'int' object cannot be converted to 'Sequence'"),
        (
            (None,),
            {},
            TypeError,
            "argument 'point': 'NoneType' object cannot be converted to 'Sequence'",
        ),
        (
            ({1.0, 2.0},),
            {},
            TypeError,
            "argument 'point': 'set' object cannot be converted to 'Sequence'",
        ),
        ((["x", 1.0],), {}, TypeError, "argument 'point': "),
        (([1.0, None],), {}, TypeError, "argument 'point': "),
        (("ab",), {}, TypeError, "argument 'point': "),
        (([1.0, 2.0], None), {}, TypeError, "argument 'epsilon': "),
        (([1.0, 2.0],), {"epsilon": "0.1"}, TypeError, "argument 'epsilon': "),
    ],
)
def test_argument_errors(method, args, kwargs, error, message):
    path = Path2D(CORNER)
    with raises_message(error, message):
        getattr(path, method)(*args, **kwargs)
    assert path.points == CORNER


def test_point_is_converted_before_epsilon():
    with pytest.raises(ValueError, match=r"got 3"):
        Path2D(LINE).index_from_point([1.0, 2.0, 3.0], None)

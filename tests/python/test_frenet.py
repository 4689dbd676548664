"""trackgeom.frenet: locating points along a path (station, side, foot point), and back.

Results are compared with a brute-force nearest point over all segments, written in NumPy below.
"""

import math

import numpy as np
import pytest

from trackgeom import Path2D
from trackgeom.frenet import FrenetFrame, Location

UTM = np.array([5.0e5, 5.4e6])


def reference(points, queries, closed=False):
    """Brute force: the foot on every segment (clamped to it), the nearest one; a foot on a vertex
    goes to the segment that starts there (the last one at the end of an open path), and its side
    is taken from the sum of the unit directions of the segments that meet there."""
    p = np.asarray(points, dtype=float)
    if closed and not np.array_equal(p[0], p[-1]):
        p = np.vstack([p, p[:1]])
    a, b = p[:-1], p[1:]
    ab = b - a
    length2 = (ab**2).sum(1)
    stations = np.concatenate([[0.0], np.cumsum(np.sqrt(length2))])
    q = np.asarray(queries, dtype=float)[:, None, :]
    t = np.clip(((q - a) * ab).sum(-1) / np.where(length2 > 0, length2, 1.0), 0.0, 1.0)
    foot = a + t[..., None] * ab
    distance = np.hypot(*np.moveaxis(q - foot, -1, 0))
    distance[:, length2 == 0] = np.inf
    k = distance.argmin(1)
    rows = np.arange(len(k))
    s = stations[k] + t[rows, k] * np.sqrt(length2[k])
    if closed:
        s = np.where(s >= stations[-1], s - stations[-1], s)
    positive = np.flatnonzero(length2 > 0)
    holding = np.clip(np.searchsorted(stations, s, side="right") - 1, 0, positive[-1])
    unit = ab / np.sqrt(np.where(length2 > 0, length2, 1.0))[:, None]
    direction = unit[holding]
    for i in np.flatnonzero((t[rows, k] == 0) | (t[rows, k] == 1)):
        v = k[i] + int(t[i, k[i]] == 1)
        if closed and v == len(ab):
            v = 0
        before = positive[positive < v]
        after = positive[positive >= v]
        if closed:
            before = before if len(before) else positive
            after = after if len(after) else positive
        direction[i] = (unit[before[-1]] if len(before) else 0) + (
            unit[after[0]] if len(after) else 0
        )
    offset = q[:, 0] - foot[rows, k]
    cross = direction[:, 0] * offset[:, 1] - direction[:, 1] * offset[:, 0]
    d = np.where(cross < 0, -1.0, 1.0) * distance[rows, k]
    return s, d, distance[rows, k], holding, foot[rows, k]


def assert_matches_reference(where, points, queries, closed=False, scale=1.0):
    s, d, distance, segment, foot = reference(points, queries, closed)
    tol = 1e-9 * scale
    np.testing.assert_allclose(where.distance, distance, rtol=1e-9, atol=tol)
    np.testing.assert_allclose(where.d, d, rtol=1e-9, atol=tol)
    np.testing.assert_allclose(where.s, s, rtol=1e-9, atol=tol)
    np.testing.assert_allclose(where.foot, foot, rtol=1e-12, atol=tol)
    np.testing.assert_array_equal(where.segment, segment)
    assert where.segment.dtype == np.int64 and where.foot.shape == (len(queries), 2)


def wandering(n, rng, step=1.0):
    heading = np.cumsum(rng.normal(0.0, 0.4, n))
    return np.cumsum(step * np.column_stack([np.cos(heading), np.sin(heading)]), axis=0)


@pytest.mark.parametrize("closed", [False, True])
@pytest.mark.parametrize("seed", [1, 2, 3])
def test_random_polylines_match_brute_force(seed, closed):
    rng = np.random.default_rng(seed)
    points = wandering(int(rng.integers(2, 400)), rng)
    lo, hi = points.min(0) - 5, points.max(0) + 5
    # (lo + span * random rather than uniform(lo, hi): NumPy's samplers with array bounds crash
    # PyPy 7.3 at exit under pytest)
    queries = np.vstack(
        [
            lo + (hi - lo) * rng.random((300, 2)),  # near and far, inside corners and out
            points[rng.integers(0, len(points), 100)] + rng.normal(0, 0.3, (100, 2)),
            points[:5],
        ]
    )  # on vertices
    frame = FrenetFrame(points, closed=closed)
    assert_matches_reference(frame.locate(queries), points, queries, closed)


def test_random_polyline_at_utm_coordinates():
    rng = np.random.default_rng(7)
    local = wandering(2000, rng, step=3.0)
    queries = local[rng.integers(0, 2000, 500)] + rng.normal(0, 5.0, (500, 2))
    near_origin = FrenetFrame(local).locate(queries)
    far = FrenetFrame(local + UTM).locate(queries + UTM)
    assert_matches_reference(far, local + UTM, queries + UTM, scale=1e3)
    # The same geometry: the same answer to well below a millimetre.
    np.testing.assert_allclose(far.s, near_origin.s, atol=1e-6)
    np.testing.assert_allclose(far.d, near_origin.d, atol=1e-6)
    np.testing.assert_array_equal(far.segment, near_origin.segment)


@pytest.mark.parametrize(
    "query, s, d, segment, foot",
    [
        ([10.3, -0.3], 10.0, -math.hypot(0.3, 0.3), 1, [10, 0]),  # outside the corner: the vertex
        ([9.0, 0.5], 9.0, 0.5, 0, [9, 0]),  # inside the corner: nearer to the first leg
        ([9.5, 2.0], 12.0, 0.5, 1, [10, 2]),  # inside the corner: nearer to the second leg
        ([10.0, 0.0], 10.0, 0.0, 1, [10, 0]),  # on the vertex: the segment that starts there
        ([-3.0, -4.0], 0.0, -5.0, 0, [0, 0]),  # before the start
        ([10.0, 13.0], 20.0, 3.0, 1, [10, 10]),  # past the end, on the extended line
    ],
)
def test_corners_and_ends(query, s, d, segment, foot):
    where = FrenetFrame([[0, 0], [10, 0], [10, 10]]).locate([query])
    assert where.s[0] == pytest.approx(s) and where.d[0] == pytest.approx(d)
    assert where.distance[0] == pytest.approx(abs(d)) and where.segment[0] == segment
    np.testing.assert_allclose(where.foot[0], foot)


def test_repeated_points_are_harmless():
    rng = np.random.default_rng(5)
    clean = wandering(60, rng)
    repeated = np.repeat(clean, rng.integers(1, 4, len(clean)), axis=0)  # a vehicle that stops
    queries = clean[rng.integers(0, 60, 200)] + rng.normal(0, 0.5, (200, 2))
    frame = FrenetFrame(repeated)
    where = frame.locate(queries)
    assert_matches_reference(where, repeated, queries)
    plain = FrenetFrame(clean).locate(queries)
    np.testing.assert_array_equal(where.s, plain.s)
    np.testing.assert_array_equal(where.d, plain.d)
    # Never a zero-length segment, also for repeated points at both ends.
    ends = FrenetFrame([[0, 0], [0, 0], [4, 0], [4, 0], [4, 0]])
    got = ends.locate([[-1, 1], [5, 1], [2, -1]])
    np.testing.assert_array_equal(got.segment, [1, 1, 1])
    np.testing.assert_allclose(got.s, [0, 4, 2])
    assert ends.length == 4.0
    np.testing.assert_allclose(ends.to_cartesian([0.0, 4.0], [1.0, 1.0]), [[0, 1], [4, 1]])


def square_loop(closing_point):
    points = [[0, 0], [10, 0], [10, 10], [0, 10]]
    return points + [[0, 0]] if closing_point else points


@pytest.mark.parametrize("closing_point", [False, True])
def test_loop_across_its_seam(closing_point):
    frame = FrenetFrame(square_loop(closing_point), closed=True)
    assert frame.length == 40.0 and frame.closed
    queries = [[0.5, -0.2], [-0.2, 0.5], [-0.3, -0.3], [0.0, 0.0], [1e-12, -1.0]]
    where = frame.locate(queries)
    np.testing.assert_allclose(where.s, [0.5, 39.5, 0.0, 0.0, 1e-12])
    np.testing.assert_allclose(where.d, [-0.2, -0.2, -math.hypot(0.3, 0.3), 0.0, -1.0])
    np.testing.assert_array_equal(where.segment, [0, 3, 0, 0, 0])
    assert_matches_reference(where, square_loop(closing_point), queries, closed=True)
    # Stations wrap on a loop, both ways.
    np.testing.assert_allclose(
        frame.to_cartesian([41.0, -1.0, 40.0, 80.5], [0.0, 0.0, 1.0, 0.0]),
        [[1, 0], [0, 1], [0, 1], [0.5, 0]],
        atol=1e-12,
    )
    # Without closed=True the seam is an end: no segment from the last point back to the first.
    assert FrenetFrame(square_loop(False)).locate([[-0.2, 0.5]]).s[0] == 0.0


def out_and_back(lanes_apart=3.0):
    """A road driven out along y = 0 and back along y = lanes_apart, turning at x = 500."""
    x = np.arange(0.0, 501.0, 5.0)
    out = np.column_stack([x, np.zeros_like(x)])
    back = np.column_stack([x[::-1], np.full_like(x, lanes_apart)])
    return np.vstack([out, back])


def test_track_stays_on_the_leg_it_drives():
    route = out_and_back()
    frame = FrenetFrame(route)
    rng = np.random.default_rng(11)
    truth_s = np.arange(0.0, frame.length, 2.0)  # a fix every 2 m of travel
    trace = frame.to_cartesian(truth_s, np.zeros_like(truth_s)) + rng.normal(
        0.0, 1.2, (len(truth_s), 2)
    )
    trace[0] = route[0]  # the first fix decides the leg: a clear one
    jumped = np.abs(frame.locate(trace).s - truth_s) > 50
    assert jumped.sum() > 20  # the nearer lane is often the other one
    tracked = frame.track(trace, max_jump=20.0, max_distance=10.0)
    assert np.abs(tracked.s - truth_s).max() < 10.0
    # Far fixes are dropped, and the trace goes on from the last located one.
    trace[40:45] += 100.0
    tracked = frame.track(trace, max_jump=30.0, max_distance=10.0)
    assert np.isnan(tracked.s[40:45]).all() and (tracked.segment[40:45] == -1).all()
    ok = np.ones(len(trace), bool)
    ok[40:45] = False
    assert np.abs(tracked.s[ok] - truth_s[ok]).max() < 10.0


def test_track_relocates_after_a_gap():
    frame = FrenetFrame(out_and_back())
    s = np.concatenate(
        [np.arange(100.0, 140.0, 2.0), np.arange(400.0, 440.0, 2.0)]
    )  # no fixes between
    trace = frame.to_cartesian(s, np.full_like(s, 0.5))
    tracked = frame.track(trace, max_jump=20.0, max_distance=5.0)
    np.testing.assert_allclose(tracked.s, s)
    # With an unbounded distance the window always holds a point: the trace creeps after the
    # vehicle, max_jump per fix.
    creeping = frame.track(trace, max_jump=20.0)
    np.testing.assert_allclose(creeping.s[19:23], [138.0, 158.0, 178.0, 198.0])


def test_track_around_a_loop_with_a_return_leg_nearby():
    # A thin loop: out along y = 0, back along y = 2; driven 2.5 times round, across its seam.
    x = np.arange(0.0, 101.0, 4.0)
    loop = np.vstack(
        [np.column_stack([x, np.zeros_like(x)]), np.column_stack([x[::-1], np.full_like(x, 2.0)])]
    )
    frame = FrenetFrame(loop, closed=True)
    truth = np.arange(0.0, 2.5 * frame.length, 1.5) % frame.length
    rng = np.random.default_rng(4)
    trace = frame.to_cartesian(truth, np.zeros_like(truth)) + rng.normal(0.0, 0.6, (len(truth), 2))
    trace[0] = loop[0]

    def off(s):  # station error, across the seam
        e = np.abs(s - truth) % frame.length
        return np.minimum(e, frame.length - e)

    assert (off(frame.locate(trace).s) > 20).sum() > 10
    assert off(frame.track(trace, max_jump=10.0, max_distance=4.0).s).max() < 4.0


def test_round_trip():
    rng = np.random.default_rng(3)
    for offset in (np.zeros(2), UTM):
        points = wandering(500, rng, step=2.0) + offset
        queries = points[rng.integers(0, 500, 2000)] + rng.normal(0, 3.0, (2000, 2))
        frame = FrenetFrame(points)
        where = frame.locate(queries)
        stations = np.concatenate([[0.0], np.cumsum(np.hypot(*np.diff(points, axis=0).T))])
        k = where.segment
        inside = (where.s > stations[k] + 1e-6) & (where.s < stations[k + 1] - 1e-6)
        assert inside.sum() > 1500
        back = frame.to_cartesian(where.s, where.d)
        error = np.hypot(*(back - queries).T)
        assert (error[inside] <= 1e-9 * np.hypot(*queries[inside].T)).all()


@pytest.mark.parametrize("closed", [False, True])
def test_stations_in_any_order_give_the_same_points_and_values(closed):
    # Uneven steps and repeated points; stations on vertices, between them, sparse and dense.
    rng = np.random.default_rng(5)
    points = wandering(3000, rng, step=1.0) * rng.uniform(0.01, 5.0, (3000, 1)) + UTM
    points[100:104] = points[100]
    values = rng.normal(size=3000)
    frame = FrenetFrame(points, closed=closed)
    p = np.vstack([points, points[:1]]) if closed else points
    ab = np.diff(p, axis=0)
    stations = np.concatenate([[0.0], np.cumsum(np.sqrt((ab * ab).sum(1)))])
    s = np.sort(
        np.concatenate([stations[::7], rng.uniform(0, frame.length, 20_000), [frame.length]])
    )
    if closed:
        s = s[s < frame.length]
    d = rng.normal(0.0, 2.0, len(s))
    # Reference: the last vertex at or before s, on a segment of positive length.
    k = np.minimum(
        np.searchsorted(stations, s, side="right") - 1, np.flatnonzero(np.diff(stations) > 0)[-1]
    )
    t = (s - stations[k]) / (stations[k + 1] - stations[k])
    normal = np.c_[-ab[k, 1], ab[k, 0]] / np.hypot(*ab[k].T)[:, None]
    expected = p[k] + t[:, None] * ab[k] + d[:, None] * normal
    v = np.r_[values, values[:1]] if closed else values
    in_order = frame.to_cartesian(s, d)
    np.testing.assert_allclose(in_order, expected, rtol=0, atol=1e-9 * np.abs(UTM).max())
    np.testing.assert_allclose(
        frame.values_at(s, values), v[k] + t * (v[k + 1] - v[k]), rtol=1e-12, atol=1e-12
    )
    for order in (rng.permutation(len(s)), np.arange(len(s))[::-1]):
        np.testing.assert_array_equal(frame.to_cartesian(s[order], d[order]), in_order[order])
        np.testing.assert_array_equal(
            frame.values_at(s[order], values), frame.values_at(s, values)[order]
        )


def test_values_at_and_path2d_input():
    path = Path2D(points=[[0, 0], [3, 4], [3, 14]])
    limits = path.add_associated_values([30.0, 50.0, 10.0])
    frame = FrenetFrame(path)
    assert frame.length == path.length == 15.0
    s = [0.0, 2.5, 5.0, 10.0, 15.0, math.nan]
    np.testing.assert_allclose(frame.values_at(s, limits), [30, 40, 50, 30, 10, math.nan])
    np.testing.assert_array_equal(
        frame.values_at(s, np.array([0, 1, 2])), frame.values_at(s, [0.0, 1.0, 2.0])
    )
    loop = FrenetFrame(np.array([[0, 0], [4, 0], [4, 3]], dtype=np.int32), closed=True)
    np.testing.assert_allclose(
        loop.values_at([4.0, 7.0, 9.5, 12.0], [0.0, 4.0, 7.0]), [4, 7, 3.5, 0]
    )
    # Path2D input, list input and any numeric dtype give the same frame.
    queries = [[1, 1], [2.5, 7.0]]
    for other in ([[0, 0], [3, 4], [3, 14]], np.array([[0, 0], [3, 4], [3, 14]], dtype=np.float32)):
        for a, b in zip(FrenetFrame(other).locate(queries), frame.locate(queries)):
            np.testing.assert_array_equal(a, b)


def test_max_distance_and_points_not_located():
    frame = FrenetFrame([[0, 0], [10, 0]])
    where = frame.locate([[5, 1], [5, 3], [math.nan, 0], [math.inf, 0], [5, 2]], max_distance=2.0)
    assert isinstance(where, Location)
    np.testing.assert_array_equal(where.s, [5, math.nan, math.nan, math.nan, 5])
    np.testing.assert_array_equal(where.segment, [0, -1, -1, -1, 0])
    assert np.isnan(where.foot[1:4]).all() and np.isnan(where.d[1:4]).all()
    empty = frame.locate(np.zeros((0, 2)))
    assert empty.s.shape == (0,) and empty.foot.shape == (0, 2)
    np.testing.assert_array_equal(
        frame.to_cartesian([math.nan, 5.0], [0.0, math.nan]), [[math.nan] * 2] * 2
    )


def test_memory_per_point():
    rng = np.random.default_rng(0)
    frame = FrenetFrame(wandering(100_000, rng))
    beyond_points = frame._index.native_bytes - 16 * 100_000
    assert beyond_points <= 64 * 100_000


OPEN = FrenetFrame([[0, 0], [10, 0]])
LOOP = FrenetFrame([[0, 0], [10, 0], [0, 5]], closed=True)


@pytest.mark.parametrize(
    "call, error, text",
    [
        (
            lambda: FrenetFrame([]),
            ValueError,
            "argument 'path': a frame needs at least 2 distinct points (got 0 points)",
        ),
        (
            lambda: FrenetFrame([[1, 1], [1, 1]], closed=True),
            ValueError,
            "argument 'path': a frame needs at least 2 distinct points (got 2 points)",
        ),
        (
            lambda: FrenetFrame([[0, 0], [1, math.nan]]),
            ValueError,
            "argument 'path': coordinates must be finite (point 1 is not)",
        ),
        (
            lambda: FrenetFrame([[0, 0], [math.inf, 1]]),
            ValueError,
            "argument 'path': coordinates must be finite (point 1 is not)",
        ),
        (
            lambda: FrenetFrame(np.zeros((3, 3))),
            ValueError,
            "argument 'path': expected a sequence of length 2 (got 3)",
        ),
        (lambda: FrenetFrame([[0, 0], [1, 1]], closed=1), TypeError, "argument 'closed': "),
        (lambda: FrenetFrame([[0, 0], [1, 1]], True), TypeError, None),  # closed is keyword-only
        (lambda: OPEN.locate(np.zeros(4)), TypeError, "argument 'points': "),
        (lambda: OPEN.locate("ab"), TypeError, "argument 'points': "),
        (
            lambda: OPEN.locate([[0, 0]], max_distance=-1.0),
            ValueError,
            "argument 'max_distance': must be >= 0 (got -1.0)",
        ),
        (
            lambda: OPEN.locate([[0, 0]], max_distance=math.nan),
            ValueError,
            "argument 'max_distance': must be >= 0 (got NaN)",
        ),
        (
            lambda: OPEN.track([[0, 0]], max_jump=-2),
            ValueError,
            "argument 'max_jump': must be >= 0 (got -2.0)",
        ),
        (lambda: OPEN.track([[0, 0]]), TypeError, None),  # max_jump is required
        (
            lambda: OPEN.to_cartesian([5.0, 10.5], [0.0, 0.0]),
            ValueError,
            "argument 's': station 10.5 at index 1 is outside [0, length] of the open path (length 10.0)",
        ),
        (
            lambda: OPEN.to_cartesian([-1e-9], [0.0]),
            ValueError,
            "argument 's': station -1e-9 at index 0 is outside ",
        ),
        (
            lambda: LOOP.to_cartesian([math.inf], [0.0]),
            ValueError,
            "argument 's': station inf at index 0 is not finite",
        ),
        (
            lambda: OPEN.to_cartesian([1.0, 2.0], [0.0]),
            ValueError,
            "argument 'd': has 1 offsets for 2 stations",
        ),
        (
            lambda: OPEN.values_at([1.0], [1.0, 2.0, 3.0]),
            ValueError,
            "argument 'values': has 3 values for a path of 2 points",
        ),
        (
            lambda: OPEN.values_at([1.0], 0),
            TypeError,
            "argument 'values': a handle needs a frame made from a Path2D",
        ),
        (
            lambda: FrenetFrame(Path2D(points=[[0, 0], [1, 0]])).values_at([0.5], 2),
            ValueError,
            "argument 'values': the path has no associated values with handle 2",
        ),
    ],
)
def test_refusals(call, error, text):
    with pytest.raises(error) as info:
        call()
    assert text is None or str(info.value).startswith(text), str(info.value)

"""trackgeom.loops: resampling, Chaikin, the elastic band and sub-paths on closed loops, where the
seam must not show."""

import math

import numpy as np
import pytest

from test_elastic_band import box_qp_minimum
from trackgeom import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod
from trackgeom.geo import DegreesWarning
from trackgeom.loops import (
    resampled_loop,
    smoothed_loop_chaikin,
    smoothed_loop_elastic_band,
    sub_path_loop,
)

SQUARE = [[0.0, 0.0], [10.0, 0.0], [10.0, 10.0], [0.0, 10.0]]
LINEAR, CUBIC = InterpolationMethod.Linear, InterpolationMethod.Cubic
SQUARE_BOUNDS, ORTHOGONAL = ElasticBandMethod.SquareBounds, ElasticBandMethod.OrthogonalBounds


def square(closed=False):
    """The square with values 0 1 2 3 (and 0 again at a closing point)."""
    path = Path2D(points=SQUARE + ([SQUARE[0]] if closed else []))
    path.add_associated_values([0.0, 1.0, 2.0, 3.0] + ([0.0] if closed else []))
    return path


def circle(m, start=0, radius=20.0):
    angles = 2 * math.pi * ((np.arange(m) + start) % m) / m
    return Path2D(points=np.c_[radius * np.cos(angles), radius * np.sin(angles)])


@pytest.mark.parametrize("closed", [False, True])
def test_resampled_by_number_points_around_the_seam(closed):
    result = resampled_loop(square(closed), ResamplingMethod.by_number_points(8))
    assert result.points == [[0, 0], [5, 0], [10, 0], [10, 5], [10, 10], [5, 10], [0, 10], [0, 5]]
    # The last value lies on the closing segment, between 3 and 0.
    assert result.associated_values(0) == [0, 0.5, 1, 1.5, 2, 2.5, 3, 1.5]


def test_resampled_by_sampling_distance_stops_before_the_first_point():
    assert resampled_loop(square(), ResamplingMethod.by_sampling_distance(15)).points == [
        [0, 0],
        [10, 5],
        [0, 10],
    ]
    assert (
        resampled_loop(square(), ResamplingMethod.by_sampling_distance(10, False)).points == SQUARE
    )
    assert len(resampled_loop(square(), ResamplingMethod.by_sampling_distance(0.1)).points) == 400


def test_cubic_has_no_seam():
    # A 12-gon resampled with Catmull-Rom, started at different points: the same curve, so the
    # points start wherever the loop does and the seam looks like any other place.
    results = [
        resampled_loop(circle(12, start), ResamplingMethod.by_number_points(120), CUBIC).points_np
        for start in (0, 5)
    ]
    radius = [np.hypot(*r.T) for r in results]
    np.testing.assert_allclose(radius[0], np.roll(radius[1], -50), atol=1e-12)
    assert np.abs(radius[0] - 20.0).max() < 0.2


@pytest.mark.parametrize(
    "method, text",
    [
        (
            ResamplingMethod.by_number_points(0),
            "argument 'method': a loop is resampled to at least one point",
        ),
        (
            ResamplingMethod.by_sampling_distance(0.0),
            "argument 'method': the sampling distance must be positive",
        ),
        (
            ResamplingMethod.by_sampling_distance(math.nan),
            "argument 'method': the sampling distance must be positive",
        ),
    ],
)
def test_resampled_refuses_empty_results(method, text):
    with pytest.raises(ValueError) as info:
        resampled_loop(square(), method)
    assert str(info.value).startswith(text)


@pytest.mark.parametrize("points", [[], [[1.0, 2.0]], [[1.0, 2.0], [1.0, 2.0]]])
def test_tiny_loops_are_copied(points):
    path = Path2D(points=points)
    path.add_associated_values([7.0] * len(points))
    for result in (
        resampled_loop(path, ResamplingMethod.by_number_points(5)),
        smoothed_loop_chaikin(path, 2),
        smoothed_loop_elastic_band(path, 1.0),
        smoothed_loop_elastic_band(path, -1.0, SQUARE_BOUNDS),
    ):
        assert result.points == points and result.associated_values(0) == [7.0] * len(points)


def test_chaikin_cuts_the_corner_at_the_seam_too():
    result = smoothed_loop_chaikin(square(), 1)
    assert result.points == [
        [2.5, 0],
        [7.5, 0],
        [10, 2.5],
        [10, 7.5],
        [7.5, 10],
        [2.5, 10],
        [0, 7.5],
        [0, 2.5],
    ]
    assert result.associated_values(0) == [0.25, 0.75, 1.25, 1.75, 2.25, 2.75, 2.25, 0.75]
    assert smoothed_loop_chaikin(square(closed=True), 1).points == result.points
    assert len(smoothed_loop_chaikin(square(), 5).points) == 4 * 32
    # Every corner alike: the turn at the seam is the turn anywhere else.
    xy = smoothed_loop_chaikin(square(), 4).points_np
    heading = np.arctan2(*np.diff(np.vstack([xy, xy[:1]]), axis=0).T[::-1])
    turns = np.abs((np.diff(np.append(heading, heading[0])) + math.pi) % (2 * math.pi) - math.pi)
    assert turns.max() == pytest.approx(turns[-1]) or turns.max() == pytest.approx(
        np.sort(turns)[-1]
    )
    assert np.ptp(np.sort(turns)[-4:]) < 1e-12


@pytest.mark.parametrize("method, corner", [(SQUARE_BOUNDS, 1.0), (ORTHOGONAL, math.sqrt(0.5))])
@pytest.mark.parametrize("closed", [False, True])
def test_elastic_band_cuts_every_corner(method, corner, closed):
    # Each corner moves inward by the whole bound (across its square, or along the diagonal
    # normal), the first one like the rest; values stay with their points, a closing one dropped.
    result = smoothed_loop_elastic_band(square(closed), 1.0, method)
    inward = np.array([[1, 1], [-1, 1], [-1, -1], [1, -1]]) * corner
    np.testing.assert_allclose(result.points_np, np.array(SQUARE) + inward, atol=1e-3)
    assert result.associated_values(0) == [0.0, 1.0, 2.0, 3.0]


def cyclic_optimum(points, d, method):
    """The exact optimal objective of the band around a small loop (every point moves)."""
    p = np.asarray(points, dtype=float)
    m = len(p)
    D = np.zeros((m, m))
    for k in range(m):
        D[k, [(k - 1) % m, k, (k + 1) % m]] = [1.0, -2.0, 1.0]
    if method == SQUARE_BOUNDS:
        return sum(box_qp_minimum(D @ p[:, j], D, np.full(m, -d), np.full(m, d)) for j in (0, 1))
    t = np.arctan2(*(np.roll(p, -1, axis=0) - np.roll(p, 1, axis=0)).T[::-1])
    normal = np.c_[np.sin(t), -np.cos(t)] * abs(d)
    c = np.vstack([D * normal[:, 0], D * normal[:, 1]])
    return box_qp_minimum(np.concatenate([D @ p[:, 0], D @ p[:, 1]]), c, -np.ones(m), np.ones(m))


@pytest.mark.parametrize("method", [SQUARE_BOUNDS, ORTHOGONAL])
@pytest.mark.parametrize("seed", range(4))
def test_elastic_band_reaches_the_cyclic_optimum(method, seed):
    rng = np.random.default_rng(seed)
    angles = np.sort(rng.uniform(0, 2 * math.pi, 7))
    points = np.c_[5 * np.cos(angles), 3 * np.sin(angles)] + rng.normal(0, 0.3, (7, 2))
    d = rng.uniform(0.1, 0.6)
    result = smoothed_loop_elastic_band(Path2D(points=points), d, method).points_np
    move = result - points
    if method == SQUARE_BOUNDS:
        assert np.abs(move).max() <= d + 1e-12
    else:  # along the normal of the chord across each point
        chord = np.roll(points, -1, axis=0) - np.roll(points, 1, axis=0)
        np.testing.assert_allclose(np.sum(move * chord, axis=1), 0.0, atol=1e-12)
        assert np.hypot(*move.T).max() <= d + 1e-12
    value = float(
        np.sum((np.roll(result, 1, axis=0) - 2 * result + np.roll(result, -1, axis=0)) ** 2)
    )
    best = cyclic_optimum(points, d, method)
    assert best - 1e-9 <= value <= best + 1e-4 * max(1.0, best)


@pytest.mark.parametrize(
    "points, d, method",
    [
        (SQUARE, -0.5, SQUARE_BOUNDS),  # the squares are empty
        (SQUARE, math.nan, ORTHOGONAL),
        (SQUARE, math.inf, SQUARE_BOUNDS),
        ([[0.0, 0.0], [1.0, math.nan], [2.0, 0.0]], 0.5, ORTHOGONAL),
    ],
)
def test_elastic_band_gives_none_where_the_open_band_does(points, d, method):
    path = Path2D(points=points)
    assert smoothed_loop_elastic_band(path, d, method) is None
    assert path.smoothed_path_elastic_band(d, method) is None


def test_elastic_band_arguments():
    assert (
        smoothed_loop_elastic_band(square(), -1.0).points
        == smoothed_loop_elastic_band(square(), 1.0).points
    )
    with pytest.raises(TypeError, match="argument 'method'"):
        smoothed_loop_elastic_band(square(), 1.0, "SquareBounds")
    with pytest.raises(TypeError, match="argument 'max_deviation'"):
        smoothed_loop_elastic_band(square(), "1")
    with pytest.raises(TypeError, match="argument 'path'"):
        smoothed_loop_elastic_band(SQUARE, 1.0)
    with pytest.raises(OverflowError):
        smoothed_loop_elastic_band(square(), 10**400)


@pytest.mark.parametrize("method", [SQUARE_BOUNDS, ORTHOGONAL])
def test_elastic_band_has_no_seam(method):
    # An ellipse lap of 300 fixes with 5 cm of noise, started at the tip of its long axis: over
    # 20 noise draws, the distance from the true ellipse and the error of the heading steps
    # (the turn at each point) in the 40 points around the seam stay within 1.2 times those
    # around the other tip, half a lap on. An open band (ends held at noisy fixes) turns about
    # 1.5 times (OrthogonalBounds) to 70 times (SquareBounds) as wrongly at its ends.
    a, b, m, w = 60.0, 30.0, 300, 20
    t = 2 * math.pi * np.arange(m) / m
    truth = np.c_[a * np.cos(t), b * np.sin(t)]

    def turns(p):
        heading = np.arctan2(*np.diff(np.vstack([p, p[:1]]), axis=0).T[::-1])
        return (np.diff(np.append(heading[-1:], heading)) + math.pi) % (2 * math.pi) - math.pi

    distance, turn_error = [], []
    for seed in range(20):
        noisy = truth + np.random.default_rng(seed).normal(0.0, 0.05, truth.shape)
        x, y = smoothed_loop_elastic_band(Path2D(points=noisy), 0.25, method).points_np.T
        distance.append((x * x / a**2 + y * y / b**2 - 1) / np.hypot(2 * x / a**2, 2 * y / b**2))
        turn_error.append(turns(np.c_[x, y]) - turns(truth))
    seam, mid = np.r_[m - w : m, 0:w], np.arange(m // 2 - w, m // 2 + w)
    for error in (np.array(distance), np.array(turn_error)):
        assert np.sqrt(np.mean(error[:, seam] ** 2)) <= 1.2 * np.sqrt(np.mean(error[:, mid] ** 2))


@pytest.mark.parametrize(
    "start, end, points, values",
    [
        (None, None, SQUARE + [[0, 0]], [0, 1, 2, 3, 0]),  # the whole lap, closed
        ([5, -1], [12, 5], [[5, 0], [10, 0], [10, 5]], [0.5, 1, 1.5]),  # forward
        ([2, 12], [5, -1], [[2, 10], [0, 10], [0, 0], [5, 0]], [2.8, 3, 0, 0.5]),  # across the seam
        ([-1, 5], [1, -1], [[0, 5], [0, 0], [1, 0]], [1.5, 0, 0.1]),  # on the closing segment
        ([5, 0], [5, 0], [[5, 0]], [0.5]),  # the same place
        (
            [7, 0],
            [5, 0],
            [[7, 0], [10, 0], [10, 10], [0, 10], [0, 0], [5, 0]],
            [0.7, 1, 2, 3, 0, 0.5],
        ),  # end just behind start
        ([10, 5], None, [[10, 5], [10, 10], [0, 10], [0, 0]], [1.5, 2, 3, 0]),
        (None, [10, 5], [[0, 0], [10, 0], [10, 5]], [0, 1, 1.5]),
        (
            [9.995, 0],
            [5, 10],
            [[10, 0], [10, 10], [5, 10]],
            [1, 2, 2.5],
        ),  # foot within epsilon of the next point
    ],
)
def test_sub_path_across_the_start_line(start, end, points, values):
    result = sub_path_loop(square(), start, end)
    assert result is not None
    np.testing.assert_allclose(
        result.points_np, np.array(points, dtype=float).reshape(-1, 2), atol=1e-12
    )
    np.testing.assert_allclose(result.associated_values(0), values, atol=1e-12)


def test_sub_path_of_an_empty_path_and_bad_points():
    assert sub_path_loop(Path2D(points=[])) is None
    with pytest.raises(ValueError):
        sub_path_loop(square(), [1.0, 2.0, 3.0])
    with pytest.raises(TypeError, match="argument 'epsilon'"):
        sub_path_loop(square(), None, None, "0.1")


def test_degrees_are_warned_about():
    lonlat = Path2D(points=[[11.50, 48.10], [11.51, 48.11], [11.52, 48.10]])
    for call in (
        lambda: resampled_loop(lonlat, ResamplingMethod.by_sampling_distance(1.0)),
        lambda: smoothed_loop_chaikin(lonlat, 1),
        lambda: sub_path_loop(lonlat),
        lambda: smoothed_loop_elastic_band(lonlat, 0.001),
    ):
        with pytest.warns(DegreesWarning):
            call()


def test_curvature_along_the_loop_has_no_ends():
    # A circle of radius 20 m, points every ~1 m, unevenly; a closing point gets the first value.
    from trackgeom.loops import curvature_along_loop

    angles = np.sort(np.random.default_rng(2).uniform(0, 2 * math.pi, 126))
    points = np.c_[20 * np.cos(angles), 20 * np.sin(angles)]
    k = curvature_along_loop(Path2D(points=points), 10.0)
    np.testing.assert_allclose(k, 1 / 20.0, rtol=2e-2)
    closed = curvature_along_loop(Path2D(points=np.vstack([points, points[:1]])), 10.0)
    assert closed.shape == (127,) and closed[-1] == closed[0]
    np.testing.assert_allclose(closed[:-1], k, rtol=1e-12)

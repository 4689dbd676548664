"""trackgeom.loops: resampling, Chaikin and sub-paths on closed loops, where the seam must not
show."""

import math

import numpy as np
import pytest

from trackgeom import InterpolationMethod, Path2D, ResamplingMethod
from trackgeom.geo import DegreesWarning
from trackgeom.loops import resampled_loop, smoothed_loop_chaikin, sub_path_loop

SQUARE = [[0.0, 0.0], [10.0, 0.0], [10.0, 10.0], [0.0, 10.0]]
LINEAR, CUBIC = InterpolationMethod.Linear, InterpolationMethod.Cubic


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
    assert resampled_loop(square(), ResamplingMethod.by_sampling_distance(15)).points == [[0, 0], [10, 5], [0, 10]]
    assert resampled_loop(square(), ResamplingMethod.by_sampling_distance(10, False)).points == SQUARE
    assert len(resampled_loop(square(), ResamplingMethod.by_sampling_distance(0.1)).points) == 400


def test_cubic_has_no_seam():
    # A 12-gon resampled with Catmull-Rom, started at different points: the same curve, so the
    # points start wherever the loop does and the seam looks like any other place.
    results = [resampled_loop(circle(12, start), ResamplingMethod.by_number_points(120), CUBIC).points_np
               for start in (0, 5)]
    radius = [np.hypot(*r.T) for r in results]
    np.testing.assert_allclose(radius[0], np.roll(radius[1], -50), atol=1e-12)
    assert np.abs(radius[0] - 20.0).max() < 0.2


@pytest.mark.parametrize("method, text", [
    (ResamplingMethod.by_number_points(0), "argument 'method': a loop is resampled to at least one point"),
    (ResamplingMethod.by_sampling_distance(0.0), "argument 'method': the sampling distance must be positive"),
    (ResamplingMethod.by_sampling_distance(math.nan), "argument 'method': the sampling distance must be positive"),
])
def test_resampled_refuses_empty_results(method, text):
    with pytest.raises(ValueError) as info:
        resampled_loop(square(), method)
    assert str(info.value).startswith(text)


@pytest.mark.parametrize("points", [[], [[1.0, 2.0]], [[1.0, 2.0], [1.0, 2.0]]])
def test_tiny_loops_are_copied(points):
    path = Path2D(points=points)
    path.add_associated_values([7.0] * len(points))
    for result in (resampled_loop(path, ResamplingMethod.by_number_points(5)), smoothed_loop_chaikin(path, 2)):
        assert result.points == points and result.associated_values(0) == [7.0] * len(points)


def test_chaikin_cuts_the_corner_at_the_seam_too():
    result = smoothed_loop_chaikin(square(), 1)
    assert result.points == [[2.5, 0], [7.5, 0], [10, 2.5], [10, 7.5], [7.5, 10], [2.5, 10], [0, 7.5], [0, 2.5]]
    assert result.associated_values(0) == [0.25, 0.75, 1.25, 1.75, 2.25, 2.75, 2.25, 0.75]
    assert smoothed_loop_chaikin(square(closed=True), 1).points == result.points
    assert len(smoothed_loop_chaikin(square(), 5).points) == 4 * 32
    # Every corner alike: the turn at the seam is the turn anywhere else.
    xy = smoothed_loop_chaikin(square(), 4).points_np
    heading = np.arctan2(*np.diff(np.vstack([xy, xy[:1]]), axis=0).T[::-1])
    turns = np.abs((np.diff(np.append(heading, heading[0])) + math.pi) % (2 * math.pi) - math.pi)
    assert turns.max() == pytest.approx(turns[-1]) or turns.max() == pytest.approx(np.sort(turns)[-1])
    assert np.ptp(np.sort(turns)[-4:]) < 1e-12


@pytest.mark.parametrize("start, end, points, values", [
    (None, None, SQUARE + [[0, 0]], [0, 1, 2, 3, 0]),                      # the whole lap, closed
    ([5, -1], [12, 5], [[5, 0], [10, 0], [10, 5]], [0.5, 1, 1.5]),          # forward
    ([2, 12], [5, -1], [[2, 10], [0, 10], [0, 0], [5, 0]], [2.8, 3, 0, 0.5]),  # across the seam
    ([-1, 5], [1, -1], [[0, 5], [0, 0], [1, 0]], [1.5, 0, 0.1]),              # on the closing segment
    ([5, 0], [5, 0], [[5, 0]], [0.5]),                                       # the same place
    ([7, 0], [5, 0], [[7, 0], [10, 0], [10, 10], [0, 10], [0, 0], [5, 0]],
     [0.7, 1, 2, 3, 0, 0.5]),                                                # end just behind start
    ([10, 5], None, [[10, 5], [10, 10], [0, 10], [0, 0]], [1.5, 2, 3, 0]),
    (None, [10, 5], [[0, 0], [10, 0], [10, 5]], [0, 1, 1.5]),
    ([9.995, 0], [5, 10], [[10, 0], [10, 10], [5, 10]], [1, 2, 2.5]),         # foot within epsilon of the next point
])
def test_sub_path_across_the_start_line(start, end, points, values):
    result = sub_path_loop(square(), start, end)
    assert result is not None
    np.testing.assert_allclose(result.points_np, np.array(points, dtype=float).reshape(-1, 2), atol=1e-12)
    np.testing.assert_allclose(result.associated_values(0), values, atol=1e-12)


def test_sub_path_of_an_empty_path_and_bad_points():
    assert sub_path_loop(Path2D(points=[])) is None
    with pytest.raises(ValueError):
        sub_path_loop(square(), [1.0, 2.0, 3.0])
    with pytest.raises(TypeError, match="argument 'epsilon'"):
        sub_path_loop(square(), None, None, "0.1")


def test_degrees_are_warned_about():
    lonlat = Path2D(points=[[11.50, 48.10], [11.51, 48.11], [11.52, 48.10]])
    for call in (lambda: resampled_loop(lonlat, ResamplingMethod.by_sampling_distance(1.0)),
                 lambda: smoothed_loop_chaikin(lonlat, 1), lambda: sub_path_loop(lonlat)):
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

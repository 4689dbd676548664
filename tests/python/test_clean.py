"""trackgeom.clean: repeated and non-finite points; time-stamped tracks (order, repeats,
impossible speeds, speed, stops)."""

import math
import warnings

import numpy as np
import pytest

from trackgeom import Path2D
from trackgeom.clean import CleanTrack, clean_track, drop_repeated_points
from trackgeom.geo import DegreesWarning

nan, inf = math.nan, math.inf


def with_values(points, *values):
    path = Path2D(points=points)
    for v in values:
        path.add_associated_values(v)
    return path


@pytest.mark.parametrize(
    "points, tolerance, kept",
    [
        ([], 0.0, []),
        ([[1, 1]], 0.0, [0]),
        (
            [[0, 0], [0, 0], [1, 0], [1, 0], [1, 0], [0, 0]],
            0.0,
            [0, 2, 5],
        ),  # only runs: a return stays
        ([[nan, 0], [inf, 1], [2, 2], [2, nan], [3, 3]], 0.0, [2, 4]),  # first finite point kept
        ([[0, 0], [0.3, 0.4], [0.6, 0.8], [0.9, 1.2]], 0.5, [0, 2]),  # within 0.5 of the last kept
        ([[0, 0], [0.3, 0.4], [0.6, 0.8], [0.9, 1.2]], 0.49, [0, 1, 2, 3]),
        ([[0, 0], [-0.0, 0.0], [5e-324, 0]], 0.0, [0, 2]),  # -0.0 equals 0.0
    ],
)
def test_drop_repeated_points(points, tolerance, kept):
    values = [float(i) for i in range(len(points))]
    path = with_values(points, values, [-v for v in values]) if points else Path2D(points=[])
    result, indices = drop_repeated_points(path, tolerance)
    assert indices.dtype == np.int64 and indices.tolist() == kept
    assert result.points == [[float(c) for c in points[i]] for i in kept]
    if points:
        assert result.associated_values(0) == [float(i) for i in kept]
        assert result.associated_values(1) == [-float(i) for i in kept]
        assert result.associated_values(2) is None
    assert path.points == [[float(c) for c in p] for p in points] or any(
        map(math.isnan, sum(points, []))
    )


@pytest.mark.parametrize(
    "tolerance, error", [(-1.0, ValueError), (nan, ValueError), ("0", TypeError)]
)
def test_drop_repeated_points_refuses_bad_tolerances(tolerance, error):
    with pytest.raises(error, match="argument 'tolerance'"):
        drop_repeated_points(Path2D(points=[[0, 0]]), tolerance)


def straight(times, positions):
    """A track along x: fix i at x = positions[i] metres, time times[i] seconds."""
    return Path2D(points=[[float(x), 0.0] for x in positions]), times


def test_sorts_by_time_and_drops_repeated_times_and_positions():
    # Recorded in two parts (second part first), a repeated time stamp (the later fix is
    # dropped, even at another position), a repeated position, a NaN time and a NaN position.
    path = with_values(
        [[3, 0], [4, 0], [5, 0], [0, 0], [1, 0], [1, 0], [2, 0], [9, 9], [7, nan]],
        [30, 40, 50, 0, 10, 15, 20, 90, 70],
    )
    times = [3.0, 4.0, 5.0, 0.0, 1.0, 1.5, 2.0, nan, 4.0]
    times[2] = 5.0
    track = clean_track(path, times)
    assert isinstance(track, CleanTrack)
    assert track.kept.tolist() == [3, 4, 6, 0, 1, 2]
    assert track.path.points == [[float(x), 0.0] for x in range(6)]
    assert track.times.tolist() == [0.0, 1.0, 2.0, 3.0, 4.0, 5.0]
    assert track.path.associated_values(0) == [0, 10, 20, 30, 40, 50]
    assert track.times_handle == 1 and track.path.associated_values(1) == track.times.tolist()
    # Equal time stamps: the first in input order is kept.
    track = clean_track(*straight([0.0, 1.0, 1.0, 2.0], [0, 1, 5, 2]))
    assert track.kept.tolist() == [0, 1, 3]


def test_speed_from_the_neighbouring_fixes():
    # 0, 2 and 6 m at 0, 1 and 3 s: (2 + 4) / 3 s in the middle, one-sided at the ends.
    track = clean_track(*straight([0.0, 1.0, 3.0], [0, 2, 6]))
    assert track.speed.tolist() == [2.0, 2.0, 2.0]
    track = clean_track(*straight([0.0, 1.0, 2.0], [0, 1, 5]))
    assert track.speed.tolist() == [1.0, 2.5, 4.0]
    assert math.isnan(clean_track(*straight([0.0], [0])).speed[0])


def test_max_speed_drops_jumps_from_the_last_kept_fix():
    # A 100 m spike at 3 s, and a fix that is fine from 2 s but only reachable at 6 m/s.
    times = [0.0, 1.0, 2.0, 3.0, 4.0, 5.0]
    track = clean_track(*straight(times, [0, 5, 10, 110, 15, 20]), max_speed=5.0)
    assert track.kept.tolist() == [0, 1, 2, 4, 5]
    track = clean_track(*straight(times, [0, 5, 10, 110, 21, 22]), max_speed=5.0)
    assert track.kept.tolist() == [0, 1, 2, 5]  # 21 m at 4 s needs 5.5 m/s from 10 m at 2 s
    assert clean_track(*straight(times, [0, 5, 10, 110, 21, 22])).kept.tolist() == list(range(6))


def test_stops_below_a_speed_for_a_duration():
    # Moving at 10 m/s, standing still from 3 s to 60 s (repeated fixes dropped), moving again;
    # then a pause of 16 s.
    times = [0, 1, 2, 3, 10, 20, 60, 61, 62, 63, 64, 80, 81, 82]
    xs = [0, 10, 20, 30, 30, 30, 31, 41, 51, 61, 71, 71.5, 81.5, 91.5]
    track = clean_track(
        *straight([float(t) for t in times], xs), stop_speed=1.0, min_stop_duration=30.0
    )
    assert track.kept.tolist() == [0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13]
    assert track.stops == [(3, 4)]
    assert track.times[4] - track.times[3] == 57.0
    both = clean_track(*straight([float(t) for t in times], xs), stop_speed=1.0)
    assert both.stops == [(3, 4), (8, 9)]
    assert clean_track(*straight([float(t) for t in times], xs)).stops == []


def test_datetime64_times():
    stamps = np.array(
        ["2024-05-01T12:00:00", "2024-05-01T12:00:02", "2024-05-01T12:00:01"], dtype="datetime64[s]"
    )
    track = clean_track(Path2D(points=[[0, 0], [4, 0], [2, 0]]), stamps)
    assert track.kept.tolist() == [0, 2, 1]
    assert track.times[0] == stamps[0].astype(np.int64) and track.speed.tolist() == [2.0, 2.0, 2.0]


@pytest.mark.parametrize(
    "kwargs, error, text",
    [
        (
            {"times": [0.0, 1.0]},
            ValueError,
            "argument 'times': expected one time per point (3), got shape (2,)",
        ),
        (
            {"times": ["a", "b", "c"]},
            TypeError,
            "argument 'times': expected numbers or datetime64 values",
        ),
        ({"times": [0, 1, 2], "max_speed": -1}, ValueError, "argument 'max_speed': "),
        ({"times": [0, 1, 2], "stop_speed": nan}, ValueError, "argument 'stop_speed': "),
        (
            {"times": [0, 1, 2], "min_stop_duration": -5},
            ValueError,
            "argument 'min_stop_duration': ",
        ),
    ],
)
def test_bad_arguments(kwargs, error, text):
    with pytest.raises(error) as info:
        clean_track(Path2D(points=[[0, 0], [1, 0], [2, 0]]), **kwargs)
    assert str(info.value).startswith(text)


def test_a_large_shuffled_track_agrees_with_numpy():
    rng = np.random.default_rng(3)
    n = 200_000
    t = np.cumsum(rng.uniform(0.5, 1.5, n))
    xy = np.cumsum(rng.normal(0, 5, (n, 2)), axis=0) + [691000.0, 5334000.0]
    order = rng.permutation(n)
    track = clean_track(Path2D(points=xy[order]), t[order])
    assert np.array_equal(order[track.kept], np.arange(n))
    step = np.hypot(*np.diff(xy, axis=0).T)
    expected = np.empty(n)
    expected[1:-1] = (step[:-1] + step[1:]) / (t[2:] - t[:-2])
    expected[0], expected[-1] = step[0] / (t[1] - t[0]), step[-1] / (t[-1] - t[-2])
    np.testing.assert_allclose(track.speed, expected, rtol=1e-12)


def test_degrees_are_warned_about():
    lonlat = Path2D(points=[[11.50, 48.10], [11.51, 48.11], [11.52, 48.10]])
    with pytest.warns(DegreesWarning, match="clean_track: the coordinates look like degrees"):
        clean_track(lonlat, [0.0, 1.0, 2.0])
    with pytest.warns(DegreesWarning):
        drop_repeated_points(lonlat, 1.0)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        drop_repeated_points(lonlat)  # exact repeats need no unit


def test_a_jump_during_a_stop_is_measured_from_the_last_repeat():
    # Standing at 10 m from 1 s to 30 s (repeats every second), a false fix 60 m away at 20.5 s:
    # 60 m in 0.5 s since the last repeat, not 60 m in 19.5 s since the stop began.
    times = [0.0, 1.0] + [float(t) for t in range(2, 21)] + [20.5, 21.0, 31.0, 32.0]
    xs = [0, 10] + [10] * 19 + [70, 10, 15, 18]
    track = clean_track(*straight(times, xs), max_speed=5.0)
    assert [x for x, _ in track.path.points] == [0.0, 10.0, 15.0, 18.0]
    assert clean_track(*straight(times, xs), max_speed=5.0, stop_speed=1.0).stops == [(1, 2)]

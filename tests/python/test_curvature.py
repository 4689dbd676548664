"""trackgeom.curvature.curvature_along: curvature over path length on uneven, noisy, repeated
points."""

import math
import warnings

import numpy as np
import pytest

from course import sample, savitzky_golay_curvature
from trackgeom import Path2D
from trackgeom.curvature import curvature_along
from trackgeom.geo import DegreesWarning


def arc(radius, spacing, sign=1.0, offset=(0.0, 0.0)):
    """Points on a circle of `radius` turning left (sign 1) or right (-1), at the given
    path-length positions."""
    theta = np.asarray(spacing) / radius
    return np.c_[
        radius * np.sin(theta) + offset[0], sign * radius * (1 - np.cos(theta)) + offset[1]
    ]


UNEVEN = np.cumsum(np.random.default_rng(7).uniform(0.2, 3.0, 400))


# Chords 0.2 to 3 m long: the chord-length parameter departs from the arc length by about
# (chord / radius)^2 / 24, unevenly, which sets the error on tight circles.
@pytest.mark.parametrize(
    "radius, sign, rtol",
    [(50.0, 1.0, 3e-3), (50.0, -1.0, 3e-3), (400.0, 1.0, 1e-4), (20.0, -1.0, 2e-2)],
)
def test_circle_gives_its_signed_curvature_on_uneven_spacing(radius, sign, rtol):
    s = UNEVEN[UNEVEN < 1.8 * math.pi * radius]
    k = curvature_along(Path2D(points=arc(radius, s, sign)), 10.0)
    np.testing.assert_allclose(k, sign / radius, rtol=rtol)


def test_straight_line_and_georeferenced_coordinates():
    # A line gives 0; the same arc far from the origin (UTM-sized coordinates) gives what it
    # gives at the origin.
    line = Path2D(points=np.c_[UNEVEN, 0.5 * UNEVEN])
    assert np.abs(curvature_along(line, 15.0)).max() < 1e-12
    near = curvature_along(Path2D(points=arc(60.0, UNEVEN[:150])), 12.0)
    far = curvature_along(
        Path2D(points=arc(60.0, UNEVEN[:150], offset=(691234.5, 5334567.25))), 12.0
    )
    np.testing.assert_allclose(far, near, rtol=1e-6)


def test_repeated_points_share_the_value_of_their_position():
    points = arc(30.0, UNEVEN[:100])
    repeats = np.repeat(np.arange(100), np.where(np.arange(100) % 7 == 3, 4, 1))
    k = curvature_along(Path2D(points=points[repeats]), 10.0)
    assert k.shape == (len(repeats),)
    for i in np.flatnonzero(np.diff(repeats) == 0):
        assert k[i] == k[i + 1]
    np.testing.assert_allclose(k, 1 / 30.0, rtol=1e-2)


@pytest.mark.parametrize(
    "points, expected",
    [
        ([], []),
        ([[1.0, 2.0]], [math.nan]),
        ([[1.0, 2.0]] * 3, [math.nan] * 3),  # one position
        ([[0.0, 0.0], [1.0, 0.0], [1.0, 0.0]], [0.0] * 3),  # two positions: a line
        ([[0.0, 0.0], [1.0, 1.0], [2.0, 0.0]], None),  # three: the parabola through them
    ],
)
def test_few_positions(points, expected):
    k = curvature_along(Path2D(points=points), 5.0)
    if expected is None:
        # y = x - (x - 1)^2 ... the parabola y = 1 - (x - 1)^2 has curvature -2 at its top.
        assert k.shape == (3,) and k[1] == pytest.approx(-2.0)
    else:
        np.testing.assert_array_equal(k, expected)


def rms(estimate, truth, margin=15):
    return float(np.sqrt(np.mean((estimate[margin:-margin] - truth[margin:-margin]) ** 2)))


def test_own_savitzky_golay_reference_is_scipys():
    scipy_signal = pytest.importorskip("scipy.signal")
    points, _ = sample(np.random.default_rng(0), spacing=1.0)
    for order in (2, 3):
        d = [
            scipy_signal.savgol_filter(points[:, c], 21, order, deriv=n)
            for c in (0, 1)
            for n in (1, 2)
        ]
        expected = (d[0] * d[3] - d[2] * d[1]) / (d[0] ** 2 + d[2] ** 2) ** 1.5
        np.testing.assert_allclose(
            savitzky_golay_curvature(points, 21, order), expected, rtol=1e-9, atol=1e-12
        )


def test_uneven_noisy_course_at_least_as_good_as_the_best_savitzky_golay_on_even_spacing():
    # 0.5 to 1.5 m spacing with 0.1 m noise, against Savitzky-Golay's best window and order on
    # the same course sampled every metre; mean over a few draws.
    ours, best = [], []
    for seed in range(4):
        rng = np.random.default_rng(seed)
        points, truth = sample(rng)
        ours.append(rms(curvature_along(Path2D(points=points), 20.0), truth))
        even, even_truth = sample(rng, spacing=1.0)
        best.append(
            min(
                rms(savitzky_golay_curvature(even, w, o), even_truth)
                for w in (11, 15, 17, 21, 25, 31)
                for o in (2, 3)
            )
        )
    assert np.mean(ours) <= np.mean(best), (ours, best)


@pytest.mark.parametrize("window", [11, 21, 31])
def test_even_spacing_at_least_as_good_as_savitzky_golay_with_a_matching_window(window):
    # A window of W points 1 m apart matches scale = W metres.
    ours, theirs = [], []
    for seed in range(4):
        points, truth = sample(np.random.default_rng(100 + seed), spacing=1.0)
        ours.append(rms(curvature_along(Path2D(points=points), float(window)), truth))
        theirs.append(min(rms(savitzky_golay_curvature(points, window, o), truth) for o in (2, 3)))
    assert np.mean(ours) <= np.mean(theirs), (ours, theirs)


@pytest.mark.parametrize(
    "path, scale, error, text",
    [
        (
            Path2D(points=[[0, 0], [1, 0]]),
            0.0,
            ValueError,
            "argument 'scale': expected a positive, finite length, got 0.0",
        ),
        (Path2D(points=[[0, 0], [1, 0]]), -2, ValueError, "argument 'scale': "),
        (Path2D(points=[[0, 0], [1, 0]]), math.nan, ValueError, "argument 'scale': "),
        (Path2D(points=[[0, 0], [1, 0]]), math.inf, ValueError, "argument 'scale': "),
        (
            Path2D(points=[[0, 0], [1, 0]]),
            "1",
            TypeError,
            "argument 'scale': expected a number, got str",
        ),
        (
            [[0, 0], [1, 0]],
            1.0,
            TypeError,
            "argument 'path': expected a trackgeom.Path2D, got list",
        ),
        (
            Path2D(points=[[0, 0], [math.nan, 0], [2, 0]]),
            1.0,
            ValueError,
            "argument 'path': curvature_along needs finite coordinates, and 1 of 3 points are not finite",
        ),
    ],
)
def test_bad_arguments(path, scale, error, text):
    with pytest.raises(error) as info:
        curvature_along(path, scale)
    assert str(info.value).startswith(text)


def test_degrees_are_warned_about_and_metres_are_not():
    lonlat = Path2D(points=[[11.50, 48.10], [11.51, 48.11], [11.52, 48.10]])
    with pytest.warns(DegreesWarning, match="look like degrees"):
        curvature_along(lonlat, 20.0)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        curvature_along(Path2D(points=[[0, 0], [10, 5], [20, 0]]), 20.0)
        curvature_along(
            Path2D(points=[[691000, 5334000], [691010, 5334005], [691020, 5334000]]), 20.0
        )

import math
import random

import pytest

from helpers import raises_message
from trackgeom import Path2D


def arc(radius, step, count, left=True, cx=0.0, cy=0.0):
    sign = 1.0 if left else -1.0
    return [
        [cx + radius * math.cos(step * i), cy + sign * radius * math.sin(step * i)]
        for i in range(count)
    ]


def assert_cover(segments, start, end):
    assert segments[0][0] == start
    assert segments[-1][1] == end
    for a, b in zip(segments, segments[1:]):
        assert a[1] == b[0]
    assert all(s[0] < s[1] or start == end for s in segments)


@pytest.mark.parametrize(
    "points, curvature",
    [
        ([[1, 0], [0, 1], [-1, 0]], 1.0),
        ([[5, 4], [3, 6], [1, 4], [3, 2]], 0.5),
        (arc(2.0, 0.3, 6), 0.5),
        (arc(2.0, 0.3, 6, cx=1e4, cy=-3e3), 0.5),
    ],
)
def test_points_on_a_circle_form_one_segment(points, curvature):
    path = Path2D(points=points)
    n = len(points)
    ((start, end, k),) = path.find_circle_segments(0, n)
    assert (start, end) == (0, n)
    assert k == pytest.approx(curvature, rel=1e-9)
    assert path.compute_circle_fit_curvature() == pytest.approx([curvature] * n, rel=1e-9)


def test_collinear_points_are_never_fitted():
    path = Path2D(points=[[float(i), 0.0] for i in range(7)])
    expected = [(0, 1, 0.0), (1, 3, 0.0), (3, 5, 0.0), (5, 7, 0.0)]
    assert path.find_circle_segments(0, 7, 0.15) == expected
    assert path.find_circle_segments(0, 7, 1e300) == expected
    assert path.compute_circle_fit_curvature() == [0.0] * 7


@pytest.mark.parametrize("max_rmse", [-1.0, math.nan, -math.inf])
def test_bound_that_accepts_nothing(max_rmse):
    path = Path2D(points=arc(2.0, 0.3, 6))
    assert path.find_circle_segments(0, 6, max_rmse) == [
        (0, 1, 0.0),
        (1, 3, 0.0),
        (3, 4, 0.0),
        (4, 6, 0.0),
    ]
    assert path.compute_circle_fit_curvature(max_rmse=max_rmse) == [0.0] * 6


def test_left_and_right_turns_have_the_same_curvature():
    left = Path2D(points=arc(5.0, 0.1, 20, left=True)).compute_circle_fit_curvature()
    right = Path2D(points=arc(5.0, 0.1, 20, left=False)).compute_circle_fit_curvature()
    assert left == pytest.approx([0.2] * 20, rel=1e-9)
    assert right == pytest.approx(left, rel=1e-12)


def test_seam_merge_joins_pieces_of_one_arc():
    # Two arcs of different radius. The first cut (16) lies inside the first arc: the left half is
    # one segment, the right half splits into the rest of the first arc and the second arc, and
    # the two pieces of the first arc merge across the cut.
    points = arc(10.0, 0.05, 24) + [[p[0] + 20.0, p[1]] for p in arc(3.0, 0.2, 8)]
    path = Path2D(points=points)
    assert [s[:2] for s in path.find_circle_segments(16, 32, 0.01)] == [(16, 24), (24, 32)]
    segments = path.find_circle_segments(0, 32, 0.01)
    assert [s[:2] for s in segments] == [(0, 24), (24, 32)]
    assert [s[2] for s in segments] == pytest.approx([0.1, 1 / 3], rel=1e-9)


def test_segments_cover_any_range():
    rng = random.Random(5)
    heading, x, y, points = 0.0, 0.0, 0.0, []
    for i in range(500):
        heading += [0.0, 0.02, -0.05, 0.1][(i // 37) % 4]
        x += math.cos(heading) + rng.gauss(0, 0.01)
        y += math.sin(heading) + rng.gauss(0, 0.01)
        points.append([x, y])
    path = Path2D(points=points)
    for start, end, max_rmse in [(0, 500, 0.15), (17, 390, 0.05), (3, 6, 0.0), (250, 250, 0.15)]:
        segments = path.find_circle_segments(start, end, max_rmse)
        assert_cover(segments, start, end)
        for s, e, k in segments:
            assert k >= 0.0
            if e - s < 3:
                assert k == 0.0
    curvature = path.compute_circle_fit_curvature()
    assert len(curvature) == 500
    expanded = [k for s, e, k in path.find_circle_segments(0, 500) for _ in range(s, e)]
    assert curvature == expanded


@pytest.mark.parametrize("n", [0, 1, 2])
def test_short_paths(n):
    path = Path2D(points=[[float(i), float(i * i)] for i in range(n)])
    assert path.compute_circle_fit_curvature() == [0.0] * n
    assert path.find_circle_segments(0, n) == [(0, n, 0.0)]


def test_short_ranges_are_not_checked_against_the_path():
    path = Path2D(points=arc(2.0, 0.3, 6))
    assert path.find_circle_segments(100, 102) == [(100, 102, 0.0)]
    assert path.find_circle_segments(5, 7) == [(5, 7, 0.0)]
    assert path.find_circle_segments(9, 9) == [(9, 9, 0.0)]


@pytest.mark.parametrize(
    "make, call, message",
    [
        (
            lambda: Path2D(points=arc(2.0, 0.3, 6)),
            lambda p: p.find_circle_segments(5, 3),
            "slice index starts at 5 but ends at 3",
        ),
        (
            lambda: Path2D(points=arc(2.0, 0.3, 6)),
            lambda p: p.find_circle_segments(4, 0),
            "slice index starts at 4 but ends at 0",
        ),
        (
            lambda: Path2D(points=arc(2.0, 0.3, 6)),
            lambda p: p.find_circle_segments(3, 7),
            "range end index 7 out of range for slice of length 6",
        ),
        (
            lambda: Path2D(x=[0.0, 1.0, 2.0, 3.0], y=[0.0, 1.0, 0.0]),
            lambda p: p.compute_circle_fit_curvature(),
            "range end index 4 out of range for slice of length 3",
        ),
        (
            lambda: Path2D(x=[0.0, 1.0, 2.0], y=[0.0, 1.0, 0.0, 5.0, 6.0]),
            lambda p: p.find_circle_segments(0, 5),
            "range end index 5 out of range for slice of length 3",
        ),
    ],
)
def test_failures(fatal_error, make, call, message):
    path = make()
    before = repr(path)
    with raises_message(fatal_error, message):
        call(path)
    assert repr(path) == before


def test_longer_y_is_allowed():
    # Only x decides the range of the whole-path curvature.
    path = Path2D(x=[1.0, 0.0, -1.0], y=[0.0, 1.0, 0.0, 9.0])
    assert path.compute_circle_fit_curvature() == pytest.approx([1.0] * 3)


@pytest.mark.parametrize(
    "points",
    [
        [[1.0, 1.0]] * 10,  # every centred coordinate zero: Z0 is 0/0
        [[0.0, 0.0], [1.0, 1.0], [1.0, 1.0], [1.0, 1.0], [1.0, 1.0], [2.0, 0.0]],
        arc(2.0, 0.3, 3) + [[math.nan, 1.0]] + arc(2.0, 0.3, 5)[3:],
        arc(2.0, 0.3, 4) + [[math.inf, 0.0], [-math.inf, math.nan]] + arc(2.0, 0.3, 8)[6:],
        [[1e200, 0.0], [0.0, 1e200], [-1e200, 0.0], [0.0, -1e200]],  # squares overflow
    ],
)
def test_degenerate_input_ends_in_order(points):
    path = Path2D(points=points)
    n = len(points)
    segments = path.find_circle_segments(0, n)
    assert_cover(segments, 0, n)
    curvature = path.compute_circle_fit_curvature()
    assert len(curvature) == n
    # A fit over a non-finite value is rejected, so no segment holding one has a curvature.
    for s, e, k in segments:
        if any(not math.isfinite(v) for p in points[s:e] for v in p):
            assert k == 0.0


def test_many_identical_points_split_into_short_pieces():
    path = Path2D(points=[[1.0, 1.0]] * 10)
    segments = path.find_circle_segments(0, 10)
    assert all(e - s < 3 for s, e, _ in segments)
    assert path.compute_circle_fit_curvature() == [0.0] * 10


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda p: p.find_circle_segments(0.0, 3), TypeError, "argument 'start': "),
        (lambda p: p.find_circle_segments(0, "3"), TypeError, "argument 'end': "),
        (lambda p: p.find_circle_segments(0, 3, "x"), TypeError, "argument 'max_rmse': "),
        (lambda p: p.find_circle_segments(-1, 3), OverflowError, None),
        (lambda p: p.compute_circle_fit_curvature(None), TypeError, "argument 'max_rmse': "),
    ],
)
def test_argument_errors(call, error, message):
    path = Path2D(points=arc(2.0, 0.3, 6))
    with raises_message(error, message):
        call(path)


def test_keywords():
    path = Path2D(points=arc(2.0, 0.3, 6))
    assert path.find_circle_segments(end=6, start=0, max_rmse=-1.0) == path.find_circle_segments(
        0, 6, -1.0
    )
    assert path.compute_circle_fit_curvature(max_rmse=-1.0) == [0.0] * 6

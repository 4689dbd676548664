import random

import pytest

from helpers import raises_message
from trackgeom import Path2D


def chaikin_reference(points, passes):
    """The corner cutting pass in plain Python floats: each product rounded on its own."""
    first, last = points[0], points[-1]
    for _ in range(passes):
        out = [first]
        for (px, py), (qx, qy) in zip(points, points[1:]):
            out.append([0.75 * px + 0.25 * qx, 0.75 * py + 0.25 * qy])
            out.append([0.25 * px + 0.75 * qx, 0.25 * py + 0.75 * qy])
        out.append(last)
        points = out
    return [list(p) for p in points]


@pytest.mark.parametrize(
    "points, passes, expected",
    [
        (
            [[0, 0], [1, 0], [1, 1]],
            1,
            [[0, 0], [0.25, 0], [0.75, 0], [1, 0.25], [1, 0.75], [1, 1]],
        ),
        ([[0, 0], [4, 0]], 1, [[0, 0], [1, 0], [3, 0], [4, 0]]),
        (
            [[0, 0], [4, 0]],
            2,
            [[0, 0], [0.25, 0], [0.75, 0], [1.5, 0], [2.5, 0], [3.25, 0], [3.75, 0], [4, 0]],
        ),
        # A zero-length segment gives two more copies of its point.
        ([[0, 0], [2, 2], [2, 2]], 1, [[0, 0], [0.5, 0.5], [1.5, 1.5], [2, 2], [2, 2], [2, 2]]),
        ([[0, 0], [1, 2], [3, 5]], 0, [[0, 0], [1, 2], [3, 5]]),
    ],
)
def test_worked_examples(points, passes, expected):
    assert Path2D(points=points).smoothed_path_chaikin(passes).points == expected


@pytest.mark.parametrize("count, passes", [(40, 4), (300, 10)])  # the second: 4.9 MB of points
def test_products_rounded_separately(count, passes):
    rng = random.Random(11)
    points = [[rng.uniform(-1e3, 1e3), rng.uniform(-1e-3, 1e-3)] for _ in range(count)]
    result = Path2D(points=points).smoothed_path_chaikin(passes)
    assert result.points == chaikin_reference(points, passes)
    assert len(result.points) == count * 2**passes
    assert result.x == [p[0] for p in result.points]
    assert result.y == [p[1] for p in result.points]


def test_result_is_a_fresh_path_without_associated_values():
    path = Path2D(points=[[0, 0], [1, 0], [1, 1]])
    path.add_associated_values([1.0, 2.0, 3.0])
    path.length  # fills a cache of the input
    before = repr(path)
    for passes in (0, 2):
        result = path.smoothed_path_chaikin(passes)
        assert result.associated_values(0) is None
        assert "Some(" not in repr(result)
    assert repr(path) == before


@pytest.mark.parametrize("points", [[], [[3.0, -1.0]]])
@pytest.mark.parametrize("passes", [0, 5, 2**64 - 1])
def test_fewer_than_two_points_gives_a_full_copy(points, passes):
    path = Path2D(points=points)
    path.add_associated_values([7.5] * len(points))
    path.curvature  # a filled cache is copied too
    result = path.smoothed_path_chaikin(passes)
    assert result is not path
    assert repr(result) == repr(path)
    assert result.associated_values(0) == [7.5] * len(points)


def test_impossible_size_fails_before_allocating(fatal_error):
    path = Path2D(points=[[float(i), 0.0] for i in range(10)])
    for passes in (60, 64, 2**64 - 1):
        with pytest.raises(fatal_error, match="^capacity overflow$"):
            path.smoothed_path_chaikin(passes)
    # Representable, but more than any memory (10 * 2^40 points, 32 bytes each): refused at once
    # rather than after the passes before it have filled the memory.
    with pytest.raises(MemoryError):
        path.smoothed_path_chaikin(40)
    assert path.smoothed_path_chaikin(1).points[:2] == [[0.0, 0.0], [0.25, 0.0]]


@pytest.mark.parametrize(
    "arg, error, message",
    [
        (-1, OverflowError, None),
        (2**64, OverflowError, None),
        (2.0, TypeError, "argument 'num_iterations': "),
        ("1", TypeError, "argument 'num_iterations': "),
        (None, TypeError, "argument 'num_iterations': "),
    ],
)
def test_argument_errors(arg, error, message):
    path = Path2D(points=[[0, 0], [1, 0]])
    with raises_message(error, message) as info:
        path.smoothed_path_chaikin(arg)
    if message is None:
        assert "num_iterations" not in str(info.value)


def test_keyword():
    path = Path2D(points=[[0, 0], [4, 0]])
    assert path.smoothed_path_chaikin(num_iterations=1).points == [[0, 0], [1, 0], [3, 0], [4, 0]]

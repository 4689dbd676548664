"""sub_path: foot points, the epsilon rules, associated values cut in step, arguments."""

import pytest

from helpers import raises_message
from trackgeom import Path2D

NAN = float("nan")

STRAIGHT = [[0.0, 0.0], [10.0, 0.0], [20.0, 0.0], [30.0, 0.0]]
CLOSED = [[0.0, 0.0], [10.0, 0.0], [10.0, 10.0], [0.0, 0.0]]
CORNER = [[0.0, 0.0], [10.0, 0.0], [10.0, 10.0]]

# (path, start, end, epsilon, points of the result or None)
POINT_CASES = {
    "no arguments": (STRAIGHT, None, None, 0.01, STRAIGHT),
    "two foot points": (
        STRAIGHT,
        [5.0, 1.0],
        [25.0, -1.0],
        0.01,
        [[5.0, 0.0], [10.0, 0.0], [20.0, 0.0], [25.0, 0.0]],
    ),
    "start after end": (STRAIGHT, [25.0, 0.0], [5.0, 0.0], 0.01, None),
    "start after end on one segment": (STRAIGHT, [7.0, 0.0], [5.0, 0.0], 0.01, None),
    "start at the end, end at the start": (STRAIGHT, [30.0, 0.0], [0.0, 0.0], 0.01, None),
    "one foot point": (STRAIGHT, [5.0, 0.0], [5.0, 0.0], 0.01, [[5.0, 0.0]]),
    "one segment": (STRAIGHT, [5.0, 0.0], [7.0, 0.0], 0.01, [[5.0, 0.0], [7.0, 0.0]]),
    "on input points": (STRAIGHT, [10.0, 0.0], [20.0, 0.0], 0.01, [[10.0, 0.0], [20.0, 0.0]]),
    "on one input point": (STRAIGHT, [10.0, 0.0], [10.0, 0.0], 0.01, [[10.0, 0.0]]),
    "start foot point left out": (
        STRAIGHT,
        [9.8, 0.0],
        [20.0, 0.0],
        0.5,
        [[10.0, 0.0], [20.0, 0.0]],
    ),
    "end foot point left out": (
        STRAIGHT,
        [5.0, 0.0],
        [20.2, 0.0],
        0.5,
        [[5.0, 0.0], [10.0, 0.0], [20.0, 0.0]],
    ),
    "start foot point kept with epsilon 0": (
        STRAIGHT,
        [9.8, 0.0],
        [20.0, 0.0],
        0.0,
        [[9.8, 0.0], [10.0, 0.0], [20.0, 0.0]],
    ),
    "epsilon 0, no arguments": (STRAIGHT, None, None, 0.0, STRAIGHT),
    # A negative epsilon switches the end-point rules off: the last point is then outside.
    "negative epsilon, no arguments": (STRAIGHT, None, None, -1.0, None),
    "negative epsilon, inner range": (
        STRAIGHT,
        [0.0, 0.0],
        [25.0, 0.0],
        -1.0,
        [[0.0, 0.0], [10.0, 0.0], [20.0, 0.0], [25.0, 0.0]],
    ),
    "no end": (STRAIGHT, [15.0, 3.0], None, 0.01, [[15.0, 0.0], [20.0, 0.0], [30.0, 0.0]]),
    "no start": (STRAIGHT, None, [15.0, -3.0], 0.01, [[0.0, 0.0], [10.0, 0.0], [15.0, 0.0]]),
    "start on the last point": (STRAIGHT, [30.0, 0.0], None, 0.01, [[30.0, 0.0]]),
    "start outside": (STRAIGHT, [-5.0, 0.0], None, 0.01, None),
    "end outside": (STRAIGHT, None, [35.0, 0.0], 0.01, None),
    "NaN start": (STRAIGHT, [NAN, 0.0], None, 0.01, None),
    "NaN end": (STRAIGHT, None, [5.0, NAN], 0.01, None),
    "around a corner": (
        CORNER,
        [5.0, -1.0],
        [11.0, 5.0],
        0.01,
        [[5.0, 0.0], [10.0, 0.0], [10.0, 5.0]],
    ),
    "closed path collapses to its first point": (CLOSED, None, None, 0.01, [[0.0, 0.0]]),
    "closed path with an explicit end": (
        CLOSED,
        None,
        [5.0, 5.0],
        0.01,
        [[0.0, 0.0], [10.0, 0.0], [10.0, 10.0], [5.0, 5.0]],
    ),
    "first point close to the second": (
        [[0.0, 0.0], [0.3, 0.0], [10.0, 0.0]],
        None,
        None,
        0.5,
        [[0.3, 0.0], [10.0, 0.0]],
    ),
    "repeated inner point kept": (
        [[0.0, 0.0], [10.0, 0.0], [10.0, 0.0], [20.0, 0.0]],
        [5.0, 0.0],
        [15.0, 0.0],
        0.01,
        [[5.0, 0.0], [10.0, 0.0], [10.0, 0.0], [15.0, 0.0]],
    ),
    "one point": ([[0.0, 0.0]], None, None, 0.01, [[0.0, 0.0]]),
    "one point, elsewhere": ([[0.0, 0.0]], [1.0, 1.0], None, 0.01, None),
    "empty path": ([], None, None, 0.01, None),
}


@pytest.mark.parametrize(
    "points, start, end, epsilon, expected", POINT_CASES.values(), ids=POINT_CASES.keys()
)
def test_sub_path_points(points, start, end, epsilon, expected):
    path = Path2D(points)
    result = path.sub_path(start, end, epsilon)
    if expected is None:
        assert result is None
    else:
        assert type(result) is Path2D
        assert result.points == expected
        assert result.x == [p[0] for p in expected]
    assert path.points == points


def test_result_is_a_fresh_path():
    path = Path2D(STRAIGHT)
    result = path.sub_path([5.0, 1.0], [25.0, 0.0])
    assert result is not path
    assert result.length == 20.0
    assert result.path_length_per_point == [0.0, 5.0, 15.0, 20.0]
    assert path.sub_path() is not path


def test_none_means_not_given_and_defaults():
    path = Path2D(STRAIGHT)
    assert path.sub_path().points == STRAIGHT
    assert path.sub_path(start=None, end=None).points == STRAIGHT
    assert path.sub_path(end=[20.0, 0.0]).points == STRAIGHT[:3]
    # The default epsilon is 0.01: 9.995 is left out next to 10, 9.98 is kept.
    assert path.sub_path([9.995, 0.0], [20.0, 0.0]).points == [[10.0, 0.0], [20.0, 0.0]]
    assert path.sub_path([9.98, 0.0], [20.0, 0.0]).points == [[9.98, 0.0], [10.0, 0.0], [20.0, 0.0]]


def test_start_and_end_accept_tuples_and_arrays():
    np = pytest.importorskip("numpy")
    path = Path2D(STRAIGHT)
    result = path.sub_path((5, 1), np.array([25.0, -1.0]))
    assert result.points == [[5.0, 0.0], [10.0, 0.0], [20.0, 0.0], [25.0, 0.0]]


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"start": [1.0, 2.0, 3.0]}, ValueError, "expected a sequence of length 2 (got 3)"),
        ({"end": [1.0]}, ValueError, "expected a sequence of length 2 (got 1)"),
        ({"end": "x"}, ValueError, "expected a sequence of length 2 (got 1)"),
        (
            {"start": 5},
            TypeError,
            "argument 'start': 'int' object cannot be converted to 'Sequence'",
        ),
        (
            {"end": 5.0},
            TypeError,
            "argument 'end': 'float' object cannot be converted to 'Sequence'",
        ),
        ({"start": [1.0, "y"]}, TypeError, "argument 'start': "),
        ({"end": [None, 1.0]}, TypeError, "argument 'end': "),
        ({"epsilon": None}, TypeError, "argument 'epsilon': "),
        ({"epsilon": [0.1]}, TypeError, "argument 'epsilon': "),
        # start, end and epsilon are converted in this order.
        ({"start": 5, "end": [1.0], "epsilon": None}, TypeError, "argument 'start': "),
        (
            {"start": [5.0, 0.0], "end": [1.0], "epsilon": None},
            ValueError,
            "expected a sequence of length 2 (got 1)",
        ),
        (
            {"start": [5.0, 0.0], "end": [7.0, 0.0], "epsilon": "0"},
            TypeError,
            "argument 'epsilon': ",
        ),
    ],
)
def test_argument_errors(kwargs, error, message):
    path = Path2D(STRAIGHT)
    with raises_message(error, message):
        path.sub_path(**kwargs)
    assert path.points == STRAIGHT


# Associated values [0, 1, 2, 3] on STRAIGHT: (start, end, epsilon, points, values).
VALUE_CASES = {
    "no arguments": (None, None, 0.01, STRAIGHT, [0.0, 1.0, 2.0, 3.0]),
    "two foot points": (
        [5.0, 1.0],
        [25.0, -1.0],
        0.01,
        [[5.0, 0.0], [10.0, 0.0], [20.0, 0.0], [25.0, 0.0]],
        [0.5, 1.0, 2.0, 2.5],
    ),
    "one foot point": ([5.0, 0.0], [5.0, 0.0], 0.01, [[5.0, 0.0]], [0.5]),
    "one segment": ([5.0, 0.0], [7.0, 0.0], 0.01, [[5.0, 0.0], [7.0, 0.0]], [0.5, 0.7]),
    "on input points": ([10.0, 0.0], [20.0, 0.0], 0.01, [[10.0, 0.0], [20.0, 0.0]], [1.0, 2.0]),
    "start foot point left out": (
        [9.8, 0.0],
        [20.0, 0.0],
        0.5,
        [[10.0, 0.0], [20.0, 0.0]],
        [1.0, 2.0],
    ),
    "end foot point left out": (
        [5.0, 0.0],
        [20.2, 0.0],
        0.5,
        [[5.0, 0.0], [10.0, 0.0], [20.0, 0.0]],
        [0.5, 1.0, 2.0],
    ),
    "no end": ([15.0, 3.0], None, 0.01, [[15.0, 0.0], [20.0, 0.0], [30.0, 0.0]], [1.5, 2.0, 3.0]),
    "start on the last point": ([30.0, 0.0], None, 0.01, [[30.0, 0.0]], [3.0]),
    "end on the last point": (
        [25.0, 0.0],
        [30.0, 0.0],
        0.01,
        [[25.0, 0.0], [30.0, 0.0]],
        [2.5, 3.0],
    ),
    "end within epsilon of the last point": (
        [25.0, 0.0],
        [30.004, 0.0],
        0.01,
        [[25.0, 0.0], [30.0, 0.0]],
        [2.5, 3.0],
    ),
}


@pytest.mark.parametrize(
    "start, end, epsilon, points, values", VALUE_CASES.values(), ids=VALUE_CASES.keys()
)
def test_values_cut_in_step(start, end, epsilon, points, values):
    path = Path2D(STRAIGHT)
    assert path.add_associated_values([0, 1, 2, 3]) == 0
    assert path.add_associated_values([0, -10, -20, -30]) == 1
    result = path.sub_path(start, end, epsilon)
    assert result.points == points
    assert result.associated_values(0) == values
    assert result.associated_values(1) == [-10.0 * v for v in values]
    assert result.associated_values(2) is None
    # The result owns its sequences: adding to it leaves the input alone.
    assert result.add_associated_values([0.0] * len(points)) == 2
    assert path.associated_values(2) is None
    assert path.associated_values(0) == [0.0, 1.0, 2.0, 3.0]


def test_values_are_interpolated_in_a_fixed_order():
    # (v1 - v0) * t + v0, with t the foot point's parameter on its segment.
    path = Path2D([[0.0, 0.0], [3.0, 0.0], [6.0, 0.0]])
    path.add_associated_values([0.1, 0.7, -0.3])
    result = path.sub_path([1.0, 0.5], [5.0, -0.5])
    t_start, t_end = 1.0 / 3.0, (5.0 - 3.0) * 3.0 / 9.0
    assert result.associated_values(0) == [
        (0.7 - 0.1) * t_start + 0.1,
        0.7,
        (-0.3 - 0.7) * t_end + 0.7,
    ]


def test_values_of_a_one_point_and_a_closed_path():
    single = Path2D([[0.0, 0.0]])
    single.add_associated_values([7.0])
    assert single.sub_path().associated_values(0) == [7.0]
    closed = Path2D(CLOSED)
    closed.add_associated_values([1.0, 2.0, 3.0, 4.0])
    assert closed.sub_path().associated_values(0) == [1.0]


def test_no_values_without_values():
    result = Path2D(STRAIGHT).sub_path([5.0, 0.0])
    assert result.associated_values(0) is None


def test_receiver_is_borrowed_shared_during_conversion():
    path = Path2D(STRAIGHT)
    seen = []

    class Reentrant:
        def __init__(self, value, action):
            self.value, self.action = value, action

        def __float__(self):
            seen.append(self.action(path))
            return self.value

    # Reading the same path from a conversion works; changing it does not.
    result = path.sub_path([Reentrant(5.0, lambda p: p.index_from_point([1.0, 0.0])), 0.0])
    assert result.points == [[5.0, 0.0], [10.0, 0.0], [20.0, 0.0], [30.0, 0.0]]
    assert seen == [0]
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        path.sub_path(end=[Reentrant(5.0, lambda p: p.add_associated_values([0.0] * 4)), 0.0])
    assert path.associated_values(0) is None
    assert path.add_associated_values([0.0] * 4) == 0

import math
import random

import pytest

from helpers import raises_message
from trackgeom import Path2D


def heading(p, q):
    return math.atan2(q[1] - p[1], q[0] - p[0])


def zero_length(p, q):
    return q[0] - p[0] == 0 and q[1] - p[1] == 0


def detect_reference(points, sus_angle):
    """The turn at p(j) is taken between the last segment of non-zero length ending at or before
    it and the first one starting at or after it; without one on either side it is no turn."""
    n, found = len(points), []
    for j in range(1, n - 1):
        first, last = j, j
        while first > 0 and zero_length(points[first - 1], points[first]):
            first -= 1
        while last < n - 1 and zero_length(points[last], points[last + 1]):
            last += 1
        if first == 0 or last == n - 1:
            continue
        d = abs(heading(points[last], points[last + 1]) - heading(points[first - 1], points[first]))
        if (d if d <= math.pi else abs(2 * math.pi - d)) >= sus_angle:
            found.append(j)
    return found


def repair_reference(points, values, sus_angle):
    """Full detection, removal of everything it found, again, until nothing is found."""
    points, values = list(points), [list(v) for v in values]
    found = detect_reference(points, sus_angle)
    while found:
        for u in reversed(found):
            del points[u]
            for v in values:
                del v[u]
        found = detect_reference(points, sus_angle)
    return points, values


@pytest.mark.parametrize(
    "points, sus_angle, found, repaired",
    [
        ([[0, 0], [1, 0], [2, 0], [3, 0]], 2.8, [], [[0, 0], [1, 0], [2, 0], [3, 0]]),
        ([[0, 0], [1, 0], [1, 1], [0, 1]], 2.8, [], [[0, 0], [1, 0], [1, 1], [0, 1]]),
        ([[0, 0], [1, 0], [2, 0], [1.5, 0], [3, 0]], 2.8, [2, 3], [[0, 0], [1, 0], [3, 0]]),
        # The second pass finds a reversal the first one did not.
        ([[0, 0], [1, 0], [2, 0], [0, 0]], 2.8, [2], [[0, 0], [0, 0]]),
        ([[0, 0], [1, 0], [0.5, 0]], 2.8, [1], [[0, 0], [0.5, 0]]),
        # A repeated point has no heading of its own: the turn is taken across it. Both copies
        # of a misplaced repeated point go.
        (
            [[0, 0], [1, 0], [2, 0], [2, 0], [1.5, 0], [3, 0]],
            2.8,
            [2, 3, 4],
            [[0, 0], [1, 0], [3, 0]],
        ),
        ([[0, 0], [1, 0], [1, 0], [1, 0], [0, 0], [2, 0]], 2.8, [1, 2, 3, 4], [[0, 0], [2, 0]]),
        # Removing the spike joins the two copies of (-2, 0) into one point that goes straight on.
        (
            [[0, 0], [-1, 0], [-2, 0], [-5, 5], [-2, 0], [-3, 0]],
            2.8,
            [3],
            [[0, 0], [-1, 0], [-2, 0], [-2, 0], [-3, 0]],
        ),
        # Repeated points at either end have no segment on that side: never suspicious.
        ([[0, 0], [0, 0], [1, 0], [0.5, 0]], 2.8, [2], [[0, 0], [0, 0], [0.5, 0]]),
        ([[0, 0], [0, 0], [1, 0], [2, 0], [2, 0]], 0.0, [2], [[0, 0], [0, 0], [2, 0], [2, 0]]),
        ([[1, 1], [1, 1], [1, 1], [1, 1]], -1.0, [], [[1, 1], [1, 1], [1, 1], [1, 1]]),
        # Heading 0 then pi turns by exactly pi.
        ([[0, 0], [1, 0], [0, 0], [0, 1]], math.pi, [1], [[0, 0], [0, 0], [0, 1]]),
        ([[0, 0], [1, 0], [0, 0], [0, 1]], 3.2, [], [[0, 0], [1, 0], [0, 0], [0, 1]]),
        ([[0, 0], [1, 0], [1, 1], [0, 1], [0, 2]], 0.0, [1, 2, 3], [[0, 0], [0, 2]]),
        ([[0, 0], [1, 0], [2, 0], [3, 0]], -1.0, [1, 2], [[0, 0], [3, 0]]),
        ([[0, 0], [1, 0], [0, 0], [1, 0]], math.nan, [], [[0, 0], [1, 0], [0, 0], [1, 0]]),
        # NaN headings never qualify, even at 0.
        ([[0, 0], [math.nan, 0], [0, 0], [1, 0]], 0.0, [], [[0, 0], [math.nan, 0], [0, 0], [1, 0]]),
    ],
)
def test_worked_examples(points, sus_angle, found, repaired):
    path = Path2D(points=points)
    assert path.detect_corrupted_point_order(sus_angle) == found
    result = path.repair_corrupted_point_order(sus_angle)
    assert repr(result.points) == repr([[float(v) for v in p] for p in repaired])


def along(direction, steps):
    """Points at the given distances from (10, 20) in the given direction (radians)."""
    c, s = math.cos(direction), math.sin(direction)
    return [[10.0 + d * c, 20.0 + d * s] for d in steps]


@pytest.mark.parametrize("direction", [k * math.pi / 4 for k in range(-4, 4)] + [2.5, -1.9])
def test_repeated_points_in_every_direction_of_travel(direction):
    # A repeated fix and a stop (three copies) on a straight leg: nothing to report, whichever
    # way the path runs.
    path = Path2D(points=along(direction, [0, 1, 2, 2, 3, 4, 4, 4, 5]))
    assert path.detect_corrupted_point_order() == []
    assert path.repair_corrupted_point_order().points == path.points
    # A point from the past right after a repeated fix: both copies of the fix before it turn
    # back, and go with it.
    path = Path2D(points=along(direction, [0, 1, 2, 3, 3, 2.5, 4, 5]))
    assert path.detect_corrupted_point_order() == [3, 4, 5]
    assert path.repair_corrupted_point_order().points == along(direction, [0, 1, 2, 4, 5])


def gps_track(seed, fixes=20_000, swaps=40):
    """A drive recorded at 1 Hz in UTM-sized coordinates: 3 to 15 m/s, a heading that wanders
    through every direction, 0.3 m of noise per fix. The receiver repeats its last fix now and then
    while moving and once a second during stops of 5 to 60 s. `swaps` pairs of consecutive fixes
    (both moving at 8 m/s or more) arrive in the wrong order.

    Returns the points and the indices of the misplaced ones (every copy of a swapped fix)."""
    rng = random.Random(seed)
    x, y = 500_000.0, 5_400_000.0
    heading, turn_rate = rng.uniform(-math.pi, math.pi), 0.0
    track = []  # [point, copies, speed]
    while len(track) < fixes:
        if track and rng.random() < 0.005:
            track[-1][1] += rng.randint(5, 60)
            continue
        speed = rng.uniform(3.0, 15.0)
        turn_rate = max(-0.08, min(0.08, turn_rate + rng.gauss(0.0, 0.02)))
        heading += turn_rate
        x += speed * math.cos(heading)
        y += speed * math.sin(heading)
        track.append(
            [
                [x + rng.gauss(0.0, 0.3), y + rng.gauss(0.0, 0.3)],
                2 if rng.random() < 0.03 else 1,
                speed,
            ]
        )
    swapped = set()
    while len(swapped) < 2 * swaps:
        i = rng.randrange(5, fixes - 6)
        if (
            swapped & set(range(i - 3, i + 5))
            or min(track[i][2], track[i + 1][2], track[i + 2][2]) < 8.0
        ):
            continue
        track[i], track[i + 1] = track[i + 1], track[i]
        swapped |= {i, i + 1}
    points, misplaced = [], []
    for i, (point, copies, _) in enumerate(track):
        if i in swapped:
            misplaced.extend(range(len(points), len(points) + copies))
        points.extend([point] * copies)
    return points, misplaced


def test_gps_track_loses_only_the_misplaced_fixes():
    points, misplaced = gps_track(2024)
    # Repeated fixes all round the compass (eight sectors of 45 degrees), as the test needs.
    repeated = [j for j in range(1, len(points)) if points[j] == points[j - 1]]
    sectors = {
        int((heading(points[j - 2], points[j - 1]) + math.pi) // (math.pi / 4)) % 8
        for j in repeated
        if points[j - 2] != points[j - 1]
    }
    assert len(repeated) > 2000 and sectors == set(range(8))

    path = Path2D(points=points)
    handle = path.add_associated_values([float(i) for i in range(len(points))])
    assert path.detect_corrupted_point_order() == misplaced
    repaired = path.repair_corrupted_point_order()
    kept = {int(i) for i in repaired.associated_values(handle)}
    assert sorted(set(range(len(points))) - kept) == misplaced
    assert repaired.detect_corrupted_point_order() == []


def test_default_angle():
    path = Path2D(points=[[0, 0], [1, 0], [0.1, 0.3]])  # turns by pi - atan2(0.3, 0.9), about 2.82
    assert path.detect_corrupted_point_order() == [1]
    assert path.detect_corrupted_point_order(sus_angle=2.83) == []
    assert path.repair_corrupted_point_order().points == [[0, 0], [0.1, 0.3]]
    assert path.repair_corrupted_point_order(2.83).points == path.points


@pytest.mark.parametrize("points", [[], [[1.0, 2.0]], [[1.0, 2.0], [1.0, 2.0]]])
def test_short_paths(points):
    path = Path2D(points=points)
    path.add_associated_values([4.0] * len(points))
    assert path.detect_corrupted_point_order(-1.0) == []
    result = path.repair_corrupted_point_order(-1.0)
    assert result.points == points
    assert result.associated_values(0) == [4.0] * len(points)


def test_associated_values_stay_in_step():
    path = Path2D(points=[[0, 0], [1, 0], [2, 0], [1.5, 0], [3, 0]])
    first = path.add_associated_values([0.0, 1.0, 2.0, 3.0, 4.0])
    second = path.add_associated_values([10.0, 11.0, 12.0, 13.0, 14.0])
    result = path.repair_corrupted_point_order()
    assert result.points == [[0, 0], [1, 0], [3, 0]]
    assert result.x == [0, 1, 3]
    assert result.y == [0, 0, 0]
    assert result.associated_values(first) == [0.0, 1.0, 4.0]
    assert result.associated_values(second) == [10.0, 11.0, 14.0]
    assert path.associated_values(first) == [0.0, 1.0, 2.0, 3.0, 4.0]


def test_repair_leaves_the_input_and_starts_with_empty_caches():
    path = Path2D(points=[[0, 0], [1, 0], [2, 0], [1.5, 0], [3, 0]])
    assert path.length == 4.0
    path.orientation
    before = repr(path)
    result = path.repair_corrupted_point_order()
    assert repr(path) == before
    assert "Some(" not in repr(result)
    assert result.length == 3.0
    assert result.path_length_per_point == [0.0, 1.0, 3.0]


def test_unequal_coordinates_keep_their_tails():
    # x and y beyond the points are not points and are never removed.
    path = Path2D(x=[0.0, 1.0, 2.0, 1.5, 3.0, 7.0, 8.0], y=[0.0, 0.0, 0.0, 0.0, 0.0])
    result = path.repair_corrupted_point_order()
    assert result.points == [[0, 0], [1, 0], [3, 0]]
    assert result.x == [0.0, 1.0, 3.0, 7.0, 8.0]
    assert result.y == [0.0, 0.0, 0.0]


def random_walk_with_reversals(rng, n):
    x, y, points = 0.0, 0.0, []
    for _ in range(n):
        if rng.random() < 0.3:
            x -= rng.choice([0.5, 1.0, 2.0])  # steps back
        else:
            x += rng.choice([0.5, 1.0, 1.0, 2.0])
        y += rng.choice([0.0, 0.0, 0.1, -0.1])
        if rng.random() < 0.1:
            points.append([x, y])  # repeated point
        points.append([x, y])
    return points


def lattice_walk(rng, n):
    """Steps on a small grid, standing still now and then: the path keeps coming back to the same
    points, so removals join runs of repeated points."""
    x, y, points = 0, 0, []
    for _ in range(n):
        dx, dy = rng.choice([(1, 0), (-1, 0), (0, 1), (0, -1), (0, 0), (0, 0), (1, 1), (2, 0)])
        x, y = x + dx, y + dy
        points.append([float(x), float(y)])
    return points


def random_case(seed):
    """Seeds below 30 walk with reversals along x, the others on a grid."""
    rng = random.Random(seed)
    walk = random_walk_with_reversals if seed < 30 else lattice_walk
    points = walk(rng, rng.randrange(3, 120))
    return rng, points, rng.choice([2.8, 2.0, 1.0, math.pi, 0.3])


@pytest.mark.parametrize("seed", range(60))
def test_matches_repeated_full_detection(seed):
    _, points, sus_angle = random_case(seed)
    path = Path2D(points=points)
    assert path.detect_corrupted_point_order(sus_angle) == detect_reference(points, sus_angle)
    expected_points, _ = repair_reference(points, [], sus_angle)
    result = path.repair_corrupted_point_order(sus_angle)
    assert result.points == expected_points
    assert result.x == [p[0] for p in expected_points]
    assert result.y == [p[1] for p in expected_points]
    assert result.detect_corrupted_point_order(sus_angle) == []


@pytest.mark.parametrize("seed", range(0, 60, 3))
def test_associated_values_follow_random_repairs(seed):
    rng, points, sus_angle = random_case(seed)
    values = [[float(i) for i in range(len(points))], [rng.random() for _ in points]]
    path = Path2D(points=points)
    handles = [path.add_associated_values(v) for v in values]
    _, expected_values = repair_reference(points, values, sus_angle)
    result = path.repair_corrupted_point_order(sus_angle)
    assert [result.associated_values(h) for h in handles] == expected_values


def test_long_reversal_is_repaired_quickly():
    # Out to 2 * 10^5 and straight back: repeated full detections would take 2 * 10^5 rounds.
    n = 200_000
    path = Path2D(points=[[float(i), 0.0] for i in range(n)] + [[0.0, 0.0]])
    assert path.detect_corrupted_point_order() == [n - 1]
    assert path.repair_corrupted_point_order().points == [[0.0, 0.0], [0.0, 0.0]]


def test_long_stop_beside_a_long_cascade_is_repaired_quickly():
    # A stop of 10^5 copies, then 10^5 points of which one turns back per round: judging the stop
    # point by point in every round would take 10^10 steps. Once they are gone, the stop turns
    # back and goes whole.
    n = 100_000
    points = (
        [[-2.0, 0.0]] + [[0.0, 0.0]] * n + [[1.0 / i, 0.0] for i in range(1, n + 1)] + [[-1.0, 0.0]]
    )
    path = Path2D(points=points)
    assert path.detect_corrupted_point_order() == [n + 1]
    assert path.repair_corrupted_point_order().points == [[-2.0, 0.0], [-1.0, 0.0]]


@pytest.mark.parametrize("method", ["detect_corrupted_point_order", "repair_corrupted_point_order"])
def test_argument_errors(method):
    path = Path2D(points=[[0, 0], [1, 0], [0.5, 0]])
    for bad in ("2.8", None):
        with raises_message(TypeError, "argument 'sus_angle': "):
            getattr(path, method)(bad)
    # Anything with __float__ or __index__ converts.
    assert getattr(path, method)(sus_angle=3) is not None


def near_threshold_points(rng, sus_angle, n):
    """A path whose turns lie on both sides of sus_angle, most within 1e-6 of it and many within a
    few ulps, with segment lengths over many magnitudes and some special values mixed in."""
    x, y = rng.uniform(-1e3, 1e3), rng.uniform(-1e3, 1e3)
    heading = rng.uniform(-math.pi, math.pi)
    points = [[x, y]]
    for _ in range(n):
        length = 10.0 ** rng.uniform(-8, 8)
        x += length * math.cos(heading)
        y += length * math.sin(heading)
        points.append([x, y])
        turn = sus_angle if rng.random() < 0.8 else rng.uniform(0.0, math.pi)
        turn += rng.choice([-1, 1]) * 10.0 ** rng.uniform(-17, -5)
        heading += rng.choice([-1, 1]) * turn
    special = [math.nan, math.inf, -math.inf, 0.0, -0.0, 1e300, -1e300, 1e-300, 5e-324, 1e200]
    for _ in range(n // 10):
        i = rng.randrange(len(points))
        kind = rng.random()
        if kind < 0.4:
            points.insert(i, list(points[i]))  # repeated point
        elif kind < 0.7:
            points[i][rng.randrange(2)] = rng.choice(special)
        else:
            points[i] = [rng.choice(special), rng.choice(special)]
    return points


SUS_ANGLES = [
    2.8,
    math.pi,
    math.nextafter(math.pi, 0.0),
    math.nextafter(math.pi, 4.0),
    math.pi / 2,
    1e-300,
    5e-324,
    0.0,
    -0.0,
    -1.0,
    3.5,
    math.inf,
    -math.inf,
    math.nan,
    1e-8,
    3.14159,
]


@pytest.mark.parametrize("seed", range(40))
def test_detection_equals_the_plain_angle_test_near_the_threshold(seed):
    # Detection decides most points without computing angles; whatever it does, its indices must
    # be those of the angle test itself.
    rng = random.Random(1000 + seed)
    sus_angle = SUS_ANGLES[seed] if seed < len(SUS_ANGLES) else rng.uniform(0.0, math.pi)
    points = near_threshold_points(rng, sus_angle if 0 < sus_angle <= math.pi else 2.8, 300)
    expected = detect_reference(points, sus_angle)
    assert Path2D(points=points).detect_corrupted_point_order(sus_angle) == expected
    for other in (2.8, math.pi, 0.5):
        assert Path2D(points=points).detect_corrupted_point_order(other) == detect_reference(
            points, other
        )

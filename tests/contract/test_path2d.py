"""Path2D: construction, properties, derived quantities and the text rendering."""

import math
import struct

import pytest

from helpers import raises_message
from contract_texts import WRONG_COMBINATION
from trackgeom import InterpolationMethod, Path2D, ResamplingMethod

nan = math.nan
PROPERTIES = [
    "points",
    "x",
    "y",
    "path_length_per_point",
    "orientation",
    "unit_tangent_vector",
    "curvature",
]


def same(a, b):
    """Equality of nested lists of floats where NaN equals NaN and -0.0 differs from 0.0."""
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(same(u, v) for u, v in zip(a, b))
    return (math.isnan(a) and math.isnan(b)) or (
        a == b and math.copysign(1, a) == math.copysign(1, b)
    )


@pytest.mark.parametrize(
    "kwargs",
    [
        {},
        {"x": [0.0]},
        {"y": [0.0]},
        {"points": [[0, 0]], "x": [0.0]},
        {"points": [[0, 0]], "x": [0.0], "y": [0.0]},
        {"x": None, "y": [0.0]},
    ],
)
def test_wrong_combinations(kwargs):
    with raises_message(TypeError, WRONG_COMBINATION):
        Path2D(**kwargs)


def test_none_counts_as_not_given():
    assert Path2D(points=[[0, 0]], x=None, y=None).points == [[0.0, 0.0]]
    assert Path2D(None, [1.0], [2.0]).points == [[1.0, 2.0]]


# (points, path_length_per_point, orientation, unit_tangent_vector, curvature)
DERIVED = [
    ([], [], [], [], []),
    ([[2, 3]], [0.0], [0.0], [[nan, nan]], [nan]),
    ([(0, 0), (3, 4)], [0.0, 5.0], [math.atan2(4, 3)] * 2, [[0.6, 0.8], [0.6, 0.8]], [0.0, 0.0]),
    (
        [[0, 0], [1, 0], [1, 1]],
        [0.0, 1.0, 2.0],
        [0.0, math.atan2(1, 1), math.pi / 2],
        [[1.0, 0.0], [0.5 / math.sqrt(0.5), 0.5 / math.sqrt(0.5)], [0.0, 1.0]],
        [0.5, (0.25 + 0.25) / math.pow(0.5, 1.5), 0.5],
    ),
    # a repeated point: length repeats, tangent where the neighbours coincide is NaN
    (
        [[0, 0], [1, 0], [1, 0], [2, 0]],
        [0.0, 1.0, 1.0, 2.0],
        [0.0, 0.0, 0.0, 0.0],
        [[1.0, 0.0], [1.0, 0.0], [1.0, 0.0], [1.0, 0.0]],
        [0.0, 0.0, 0.0, 0.0],
    ),
    (
        [[0, 0], [1, 0], [0, 0]],
        [0.0, 1.0, 2.0],
        [0.0, 0.0, math.pi],
        [[1.0, 0.0], [nan, nan], [-1.0, 0.0]],
        [0.0, nan, 0.0],
    ),
]


@pytest.mark.parametrize("points, lengths, orientation, tangents, curvature", DERIVED)
def test_derived_quantities(points, lengths, orientation, tangents, curvature):
    p = Path2D(points=points)
    assert p.points == [[float(a), float(b)] for a, b in points]
    assert p.x == [float(a) for a, _ in points] and p.y == [float(b) for _, b in points]
    assert same(p.path_length_per_point, lengths)
    assert p.length == (lengths[-1] if lengths else 0.0)
    assert same(p.orientation, orientation)
    assert same(p.unit_tangent_vector, tangents)
    assert same(p.curvature, curvature)


def test_path_length_is_a_plain_square_root_sum():
    pts = [[0.1 * i, math.sin(i) * 1e3] for i in range(50)]
    expected, s = [0.0], 0.0
    for a, b in zip(pts, pts[1:]):
        dx, dy = b[0] - a[0], b[1] - a[1]
        s = s + math.sqrt(dx * dx + dy * dy)
        expected.append(s)
    assert Path2D(points=pts).path_length_per_point == expected


def test_unequal_coordinate_lengths():
    p = Path2D(x=[0, 1, 2], y=[0, 0])
    assert p.points == [[0.0, 0.0], [1.0, 0.0]]
    assert p.x == [0.0, 1.0, 2.0] and p.y == [0.0, 0.0]
    assert p.path_length_per_point == [0.0, 1.0]
    # the second x gradient is the central difference over the stored x: (2 - 0) * 0.5
    assert p.unit_tangent_vector == [[1.0, 0.0], [1.0, 0.0]]
    assert len(p.orientation) == 2 and len(p.curvature) == 2


def test_empty_path():
    p = Path2D(points=[])
    assert p.points == [] and p.length == 0.0 and p.orientation == [] and p.curvature == []
    assert Path2D(x=[], y=[]).points == []


def test_numpy_arrays_match_lists():
    np = pytest.importorskip("numpy")
    p = Path2D(points=[[0, 0], [1, 0], [1, 1], [3, 2]])
    for name in [
        "points",
        "x",
        "y",
        "path_length_per_point",
        "orientation",
        "unit_tangent_vector",
        "curvature",
    ]:
        array = getattr(p, name + "_np")
        assert (
            array.dtype == np.float64
            and array.flags.c_contiguous
            and array.flags.owndata
            and array.flags.writeable
        )
        assert array.tolist() == getattr(p, name)
    assert p.points_np.shape == (4, 2) and p.x_np.shape == (4,)
    empty = Path2D(points=[])
    assert empty.points_np.shape == (0, 0) and empty.unit_tangent_vector_np.shape == (0, 0)
    assert empty.x_np.shape == (0,) and empty.curvature_np.shape == (0,)
    assert Path2D(points=[(0, 0), (3, 4)]).unit_tangent_vector_np.shape == (2, 2)


def test_returned_objects_are_copies():
    pytest.importorskip("numpy")
    p = Path2D(points=[[0, 0], [1, 0]])
    p.x_np[0] = 5
    p.points_np[1, 1] = 7
    p.x.append(3)
    p.points[0][0] = 9
    p.path_length_per_point_np[:] = 0
    assert p.x == [0.0, 1.0] and p.points == [[0.0, 0.0], [1.0, 0.0]]
    assert p.path_length_per_point == [0.0, 1.0]


@pytest.mark.parametrize(
    "array_kwargs",
    [
        lambda np: {"points": np.array([[0.5, 1.0], [2.0, -3.0], [4.0, 4.0]])},
        lambda np: {
            "points": np.array([[0.5, 1.0, 9.0], [2.0, -3.0, 9.0], [4.0, 4.0, 9.0]])[:, :2]
        },  # strided
        lambda np: {"points": np.array([[1, 2], [3, 4]], dtype=np.int32)},
        lambda np: {"points": np.array([[1, 2], [3, 4]], dtype=np.float32)},
        lambda np: {"x": np.array([0.5, 2.0, 4.0]), "y": np.array([1.0, -3.0, 4.0])},
        lambda np: {"x": np.array([0.5, 2.0, 4.0, 5.0])[::2], "y": np.arange(2.0)},
        lambda np: {"x": np.array([0.5, 2.0], dtype=">f8"), "y": np.array([1.0, 2.0], dtype="<f8")},
    ],
)
def test_numpy_input_same_as_lists(array_kwargs):
    np = pytest.importorskip("numpy")
    kwargs = array_kwargs(np)
    from_arrays = Path2D(**kwargs)
    from_lists = Path2D(**{k: v.tolist() for k, v in kwargs.items()})
    assert repr(from_arrays) == repr(from_lists)


@pytest.mark.parametrize(
    "make",
    [
        lambda np: np.zeros((2, 3)),
        lambda np: np.zeros((2, 1)),
    ],
)
def test_numpy_input_errors_same_as_lists(make):
    np = pytest.importorskip("numpy")
    array = make(np)

    def error_of(value):
        with pytest.raises((TypeError, ValueError)) as info:
            Path2D(points=value)
        return type(info.value), str(info.value)

    assert error_of(array) == error_of(array.tolist() if array.ndim else array)


def test_repr_shows_cache_states():
    p = Path2D(points=[[0, 0], [1, 0]])
    assert repr(p) == (
        "Path2D { path: Path2D { points: [[0.0, 0.0], [1.0, 0.0]], x: [0.0, 1.0], y: [0.0, 0.0], "
        "path_length_per_point: None, orientation: None, unit_tangent_vector: None, curvature: None, "
        "associated_values: [] } }"
    )
    p.length
    p.curvature
    assert "path_length_per_point: Some([0.0, 1.0]), orientation: None" in repr(p)
    assert "unit_tangent_vector: None, curvature: Some([0.0, 0.0])" in repr(p)
    assert repr(Path2D(points=[])).startswith("Path2D { path: Path2D { points: [], x: [], y: []")


@pytest.mark.parametrize(
    "value, text",
    [
        (1.0, "1.0"),
        (0.1, "0.1"),
        (-0.0, "-0.0"),
        (0.0, "0.0"),
        (1e-5, "1e-5"),
        (1.5e16, "1.5e16"),
        (1e16, "1e16"),
        (9999999999999998.0, "9999999999999998.0"),
        (0.0001, "0.0001"),
        (0.00012, "0.00012"),
        (123456.789, "123456.789"),
        (1 / 3, "0.3333333333333333"),
        (-2.5e-300, "-2.5e-300"),
        (5e-324, "5e-324"),
        (1.7976931348623157e308, "1.7976931348623157e308"),
        (100.0, "100.0"),
        (nan, "NaN"),
        (math.inf, "inf"),
        (-math.inf, "-inf"),
    ],
)
def test_repr_floats(value, text):
    assert repr(Path2D(x=[value], y=[])).startswith(
        f"Path2D {{ path: Path2D {{ points: [], x: [{text}], y: []"
    )


def test_repr_round_trips_random_floats():
    import random

    rng = random.Random(1)
    values = [rng.uniform(-1e6, 1e6) * 10 ** rng.randint(-30, 30) for _ in range(300)]
    text = repr(Path2D(x=values, y=[]))
    rendered = text.split("x: [")[1].split("]")[0].split(", ")
    assert [float(v) for v in rendered] == values
    assert all(len(v) <= len(repr(x)) + 2 for v, x in zip(rendered, values))


def test_caches_fill_once_and_survive_independently():
    p = Path2D(points=[[0, 0], [1, 1], [3, 1]])
    first = p.curvature
    assert p.curvature == first
    assert "orientation: None" in repr(p)


ALL_PROPERTIES = [
    "points",
    "points_np",
    "x",
    "x_np",
    "y",
    "y_np",
    "path_length_per_point",
    "path_length_per_point_np",
    "length",
    "orientation",
    "orientation_np",
    "unit_tangent_vector",
    "unit_tangent_vector_np",
    "curvature",
    "curvature_np",
]
METHODS = [
    "compute_circle_fit_curvature",
    "find_circle_segments",
    "resampled_path",
    "smoothed_path_elastic_band",
    "smoothed_path_chaikin",
    "index_from_point",
    "path_length_from_point",
    "sub_path",
    "detect_corrupted_point_order",
    "repair_corrupted_point_order",
    "add_associated_values",
    "associated_values",
    "associated_value_np",
]


def test_properties_are_read_only_with_empty_docstrings_in_member_order():
    members = [name for name in Path2D.__dict__ if name in ALL_PROPERTIES or name in METHODS]
    assert members == ALL_PROPERTIES + METHODS
    p = Path2D(points=[[0, 0], [3, 4]])
    for name in ALL_PROPERTIES:
        descriptor = Path2D.__dict__[name]
        assert descriptor.__doc__ == "", name
        assert getattr(Path2D, name).__doc__ == ""
        with pytest.raises(AttributeError):
            setattr(p, name, None)
        with pytest.raises(AttributeError):
            delattr(p, name)
        with pytest.raises(TypeError):
            descriptor.__get__(5)
    assert p.length == 5.0 and p.points == [[0.0, 0.0], [3.0, 4.0]]


def bits(values):
    return [struct.pack("<d", v) for v in values]


def test_coordinates_of_a_path_from_points_are_its_points_bit_for_bit():
    # Signed zeros, NaN and infinities included; read through every route, in either order.
    points = [[-0.0, 0.0], [nan, -math.inf], [math.inf, 5e-324], [1.5, -2.5]]
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    for first in ("x", "repr", "curvature", "tangent"):
        p = Path2D(points=points)
        if first == "repr":
            repr(p)
        elif first == "curvature":
            p.curvature
        elif first == "tangent":
            p.unit_tangent_vector
        assert bits(p.x) == bits(xs) and bits(p.y) == bits(ys)
        assert "x: [-0.0, NaN, inf, 1.5], y: [0.0, -inf, 5e-324, -2.5]" in repr(p)
    # Copies and results built from points have their own points' coordinates.
    p = Path2D(points=[[0, 0], [1, 2], [3, 3]])
    for q in (
        p.smoothed_path_chaikin(2),
        p.resampled_path(ResamplingMethod.by_number_points(5)),
        p.repair_corrupted_point_order(),
        p.sub_path([0.5, 1.0], [2.0, 2.5], 0.01),
    ):
        assert q.x == [pt[0] for pt in q.points] and q.y == [pt[1] for pt in q.points]


def test_large_results_stay_independent():
    # Large sequences reuse memory that earlier, dropped results held: nothing may leak through.
    n = 600_000  # 9.6 MB of points
    p = Path2D(x=[float(i) for i in range(n)], y=[0.0] * n)
    lengths = p.path_length_per_point
    assert lengths[-1] == n - 1 and lengths[12345] == 12345.0
    del lengths
    for _ in range(3):
        q = p.resampled_path(ResamplingMethod.by_number_points(n), InterpolationMethod.Linear)
        assert q.points[-1] == [n - 1, 0.0] and q.x[7] == 7.0 and q.length == n - 1
        del q
    assert p.x[-1] == n - 1 and p.length == n - 1

"""trackgeom.plot: what each picture shows, argument errors, and that paths stay as they were."""

import math

import pytest

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.collections import LineCollection, PathCollection  # noqa: E402

from trackgeom import Path2D  # noqa: E402
from trackgeom import plot  # noqa: E402


@pytest.fixture
def ax():
    fig, axes = plt.subplots()
    yield axes
    plt.close(fig)


def snapshot(path):
    """Everything a caller can see of a path's data (the caches may fill; the data may not change)."""
    handles = []
    handle = 0
    while (values := path.associated_values(handle)) is not None:
        handles.append(values)
        handle += 1
    return path.points, path.x, path.y, handles


def scatter_with_label(ax, label):
    [collection] = [c for c in ax.collections if isinstance(c, PathCollection) and c.get_label() == label]
    return collection.get_offsets().tolist()


def quarter_circle(n=21):
    return Path2D(points=[[10 * math.cos(a / (n - 1) * math.pi / 2), 10 * math.sin(a / (n - 1) * math.pi / 2)]
                          for a in range(n)])


CALLS = {
    "path": lambda p, ax: plot.plot_path(p, ax=ax),
    "path by curvature": lambda p, ax: plot.plot_path(p, ax=ax, color_by="curvature"),
    "path by circle fit": lambda p, ax: plot.plot_path(p, ax=ax, color_by="circle_fit_curvature"),
    "path by handle": lambda p, ax: plot.plot_path(p, ax=ax, color_by=0),
    "overlay": lambda p, ax: plot.plot_overlay(p, p.smoothed_path_chaikin(1), ax=ax),
    "arcs": lambda p, ax: plot.plot_arcs(p, ax=ax, annotate=True),
    "point order": lambda p, ax: plot.plot_point_order(p, ax=ax),
    "projection": lambda p, ax: plot.plot_projection(p, [[5.0, 5.0], [20.0, 20.0]], ax=ax, annotate=True),
}


@pytest.mark.parametrize("name", CALLS)
@pytest.mark.parametrize("points", [[], [[1.0, 2.0]], [[0, 0], [1, 0], [2, 0], [1.5, 0], [3, 0]]],
                         ids=["empty", "one point", "glitch"])
def test_every_function_returns_its_axes_and_leaves_the_path_alone(name, points, ax):
    path = Path2D(points=points)
    path.add_associated_values([float(i) for i in range(len(points))])
    before = snapshot(path)
    assert CALLS[name](path, ax) is ax
    assert snapshot(path) == before
    assert path.add_associated_values([0.0] * len(points)) == 1  # no handle was used up


@pytest.mark.parametrize("name", CALLS)
def test_draws_into_the_current_axes_when_none_is_given(name):
    fig = plt.figure()
    try:
        path = quarter_circle()
        path.add_associated_values(list(range(21)))
        drawn = CALLS[name](path, None)
        assert drawn is fig.gca()
        assert drawn.get_aspect() == 1.0  # equal scales
    finally:
        plt.close(fig)


def test_path_coloured_by_curvature_uses_a_symmetric_scale(ax):
    path = Path2D(points=[[0, 0], [1, 0], [1, 1], [0, 1], [0, 2]])  # left turn, then right turn
    plot.plot_path(path, ax=ax, color_by="curvature")
    [lines] = [c for c in ax.collections if isinstance(c, LineCollection)]
    k = path.curvature_np
    np.testing.assert_array_equal(lines.get_array(), (k[:-1] + k[1:]) / 2)
    assert lines.norm.vmin == -lines.norm.vmax == -np.max(np.abs(k))
    assert len(ax.figure.axes) == 2  # the colour bar


@pytest.mark.parametrize("color_by", [[3.0, 1.0, 2.0], (3, 1, 2), np.array([3.0, 1.0, 2.0]), 0])
def test_path_coloured_by_values_or_a_handle(color_by, ax):
    path = Path2D(points=[[0, 0], [1, 0], [2, 0]])
    path.add_associated_values([3.0, 1.0, 2.0])
    plot.plot_path(path, ax=ax, color_by=color_by, colorbar=False)
    [dots] = [c for c in ax.collections if isinstance(c, PathCollection)]
    assert dots.get_array().tolist() == [3.0, 1.0, 2.0]
    assert len(ax.figure.axes) == 1


def test_overlay_draws_the_input_and_each_derived_path(ax):
    path = quarter_circle()
    chaikin = path.smoothed_path_chaikin(2)
    resampled = path.sub_path(start=[9.0, 3.0])
    plot.plot_overlay(path, chaikin, resampled, ax=ax, labels=["Chaikin", "cut"])
    drawn = {line.get_label(): line.get_xydata().tolist() for line in ax.get_lines()}
    assert drawn == {"input": path.points, "Chaikin": chaikin.points, "cut": resampled.points}
    assert [t.get_text() for t in ax.get_legend().get_texts()] == ["input", "Chaikin", "cut"]


def test_arcs_are_coloured_by_their_radius(ax):
    # Six points on a circle of radius 2: one arc; then a straight run, which gets no circle.
    circle = [[2 * math.cos(0.3 * i), 2 * math.sin(0.3 * i)] for i in range(6)]
    path = Path2D(points=circle)
    plot.plot_arcs(path, ax=ax)
    [arcs] = [c for c in ax.collections if isinstance(c, LineCollection)]
    np.testing.assert_allclose(arcs.get_array(), [2.0] * 5)
    assert len(arcs.get_segments()) == 5

    fig, other = plt.subplots()
    try:
        line = Path2D(points=[[float(i), 0.0] for i in range(7)])  # every fit is rejected
        plot.plot_arcs(line, ax=other)
        [short] = [c for c in other.collections if isinstance(c, LineCollection)]
        assert short.get_label() == "fewer than 3 points (no arc)"
        assert len(short.get_segments()) == 6
        # Boundaries between the segments (0,1), (1,3), (3,5), (5,7).
        assert scatter_with_label(other, "segment boundaries") == [[1.0, 0.0], [3.0, 0.0], [5.0, 0.0]]
    finally:
        plt.close(fig)


@pytest.mark.parametrize(
    "points, flagged, removed",
    [
        ([[0, 0], [1, 0], [2, 0], [1.5, 0], [3, 0]], [2, 3], [2, 3]),
        # Repair needs a second pass here: it removes a point that detection did not flag.
        ([[0, 0], [1, 0], [2, 0], [0, 0]], [2], [1, 2]),
        ([[0, 0], [1, 0], [2, 0]], [], []),
    ],
)
def test_point_order_marks_flagged_and_removed_points(points, flagged, removed, ax):
    path = Path2D(points=points)
    plot.plot_point_order(path, ax=ax)
    labels = {c.get_label() for c in ax.collections}
    expected_flagged = [[float(c) for c in points[i]] for i in flagged]
    expected_removed = [[float(c) for c in points[i]] for i in removed]
    if flagged:
        assert scatter_with_label(ax, "flagged by detection") == expected_flagged
    else:
        assert "flagged by detection" not in labels
    if removed:
        assert scatter_with_label(ax, "removed by repair") == expected_removed
    repaired = {line.get_label(): line.get_xydata().tolist() for line in ax.get_lines()}["repaired"]
    assert repaired == path.repair_corrupted_point_order().points


def test_projection_draws_foot_points_and_outside_points(ax):
    path = Path2D(points=[[0, 0], [10, 0], [10, 10]])
    queries = [[5, 3], [11, 5], [12, -2], [0.005, -0.005], [10, 10.004], [-1, -1]]
    plot.plot_projection(path, queries, ax=ax)
    assert scatter_with_label(ax, "query points") == [[5, 3], [11, 5], [0.005, -0.005], [10, 10.004]]
    assert scatter_with_label(ax, "foot points") == [[5, 0], [10, 5], [0, 0], [10, 10]]
    assert scatter_with_label(ax, "outside the path") == [[12, -2], [-1, -1]]


def test_projection_takes_a_single_point(ax):
    path = Path2D(points=[[0, 0], [10, 0]])
    plot.plot_projection(path, (4.0, 2.0), ax=ax, show_path=False)
    assert scatter_with_label(ax, "foot points") == [[4.0, 0.0]]
    assert ax.get_lines() == []


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda p, ax: plot.plot_path([[0, 0]], ax=ax), TypeError, "argument 'path': expected a trackgeom.Path2D, got list"),
        (lambda p, ax: plot.plot_path(p, ax="axes"), TypeError, "argument 'ax': expected a matplotlib Axes or None, got str"),
        (lambda p, ax: plot.plot_path(p, ax=ax, color_by="speed"), ValueError, "argument 'color_by': unknown quantity 'speed'"),
        (lambda p, ax: plot.plot_path(p, ax=ax, color_by=1), ValueError,
         "argument 'color_by': the path has no associated values with handle 1"),
        (lambda p, ax: plot.plot_path(p, ax=ax, color_by=-1), ValueError, "argument 'color_by': the path has no associated"),
        (lambda p, ax: plot.plot_path(p, ax=ax, color_by=True), TypeError, "argument 'color_by': expected"),
        (lambda p, ax: plot.plot_path(p, ax=ax, color_by=[1.0, 2.0]), ValueError,
         "argument 'color_by': expected one value per point (3), got shape (2,)"),
        (lambda p, ax: plot.plot_path(p, ax=ax, color_by=["a", "b", "c"]), TypeError, "argument 'color_by': expected"),
        (lambda p, ax: plot.plot_path(p, ax=ax, color_by="curvature", cmap="no such map"), ValueError,
         "argument 'cmap': unknown colormap 'no such map'"),
        (lambda p, ax: plot.plot_path(p, ax=ax, label=3), TypeError, "argument 'label': expected a str or None, got int"),
        (lambda p, ax: plot.plot_path(p, ax=ax, markers=1), TypeError, "argument 'markers': expected True or False, got int"),
        (lambda p, ax: plot.plot_overlay(p, None, ax=ax), TypeError, "argument 'others[0]': expected a trackgeom.Path2D, got NoneType"),
        (lambda p, ax: plot.plot_overlay(p, p, ax=ax, labels=["a", "b"]), ValueError,
         "argument 'labels': expected 1 labels (one per derived path), got 2"),
        (lambda p, ax: plot.plot_overlay(p, p, ax=ax, labels="a"), TypeError, "argument 'labels': expected a sequence of str"),
        (lambda p, ax: plot.plot_arcs(p, ax=ax, max_rmse="big"), TypeError, "argument 'max_rmse': expected a number, got str"),
        (lambda p, ax: plot.plot_arcs(p, ax=ax, start=4), ValueError, "argument 'start': must lie in 0 ... 3"),
        (lambda p, ax: plot.plot_arcs(p, ax=ax, start=2, end=1), ValueError, "argument 'end': must lie in 2 (start) ... 3"),
        (lambda p, ax: plot.plot_arcs(p, ax=ax, end=1.5), TypeError, "argument 'end': expected an integer, got float"),
        (lambda p, ax: plot.plot_point_order(p, ax=ax, sus_angle=None), TypeError, "argument 'sus_angle': expected a number"),
        (lambda p, ax: plot.plot_projection(p, "ab", ax=ax), TypeError, "argument 'points': expected a point"),
        (lambda p, ax: plot.plot_projection(p, [[1, 2, 3]], ax=ax), ValueError,
         "argument 'points': expected a point [x, y] or an array of shape (m, 2), got shape (1, 3)"),
        (lambda p, ax: plot.plot_projection(p, [[1, 2], [3]], ax=ax), TypeError, "argument 'points': expected a point"),
        (lambda p, ax: plot.plot_projection(p, [1, 2], ax=ax, epsilon="0.1"), TypeError, "argument 'epsilon': expected a number"),
    ],
)
def test_bad_arguments_name_the_argument_and_draw_nothing(call, error, message, ax):
    path = Path2D(points=[[0, 0], [1, 0], [2, 1]])
    path.add_associated_values([1.0, 2.0, 3.0])
    before = snapshot(path)
    with pytest.raises(error) as info:
        call(path, ax)
    assert str(info.value).startswith(message)
    assert snapshot(path) == before
    assert ax.get_lines() == [] and len(ax.collections) == 0

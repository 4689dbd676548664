"""trackgeom.plot: what each picture shows, argument errors, and that paths stay as they were."""

import math
import re

import pytest

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.collections import LineCollection, PathCollection  # noqa: E402
from matplotlib.colors import LogNorm  # noqa: E402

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
    [collection] = [
        c for c in ax.collections if isinstance(c, PathCollection) and c.get_label() == label
    ]
    return collection.get_offsets().tolist()


def quarter_circle(n=21):
    return Path2D(
        points=[
            [10 * math.cos(a / (n - 1) * math.pi / 2), 10 * math.sin(a / (n - 1) * math.pi / 2)]
            for a in range(n)
        ]
    )


CALLS = {
    "path": lambda p, ax: plot.plot_path(p, ax=ax),
    "path by curvature": lambda p, ax: plot.plot_path(p, ax=ax, color_by="curvature"),
    "path by circle fit": lambda p, ax: plot.plot_path(p, ax=ax, color_by="circle_fit_curvature"),
    "path by handle": lambda p, ax: plot.plot_path(p, ax=ax, color_by=0),
    "overlay": lambda p, ax: plot.plot_overlay(p, p.smoothed_path_chaikin(1), ax=ax),
    "arcs": lambda p, ax: plot.plot_arcs(p, ax=ax, annotate=True),
    "point order": lambda p, ax: plot.plot_point_order(p, ax=ax),
    "projection": lambda p, ax: plot.plot_projection(
        p, [[5.0, 5.0], [20.0, 20.0]], ax=ax, annotate=True
    ),
}


@pytest.mark.parametrize("name", CALLS)
@pytest.mark.parametrize(
    "points",
    [[], [[1.0, 2.0]], [[0, 0], [1, 0], [2, 0], [1.5, 0], [3, 0]]],
    ids=["empty", "one point", "glitch"],
)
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


def bend_with_end_spikes():
    """A lane sampled every metre: a left bend of radius 10, then a right bend of radius 20, with
    the first and last fixes off by 2.5 m, as a GPS receiver gives while it settles."""
    heading, x, y, points = 0.0, 0.0, 0.0, []
    for i in range(300):
        points.append([x, y])
        heading += 0.1 if 50 <= i < 80 else (-0.05 if 180 <= i < 240 else 0.0)
        x, y = x + math.cos(heading), y + math.sin(heading)
    points[0][1] += 2.5
    points[-1][1] -= 2.5
    return Path2D(points=points)


def line_collection(ax):
    [lines] = [c for c in ax.collections if isinstance(c, LineCollection)]
    return lines


def test_curvature_scale_is_symmetric_and_robust_to_end_spikes(ax):
    path = bend_with_end_spikes()
    k = path.curvature_np
    assert np.max(np.abs(k)) > 0.5  # the spikes
    plot.plot_path(path, ax=ax, color_by="curvature")
    lines = line_collection(ax)
    np.testing.assert_array_equal(lines.get_array(), (k[:-1] + k[1:]) / 2)
    # The scale follows the bends (0.1 and 0.05 per metre), not the spikes: both bends get
    # strong colours of opposite sides, and the colour bar shows arrows at both ends.
    assert lines.norm.vmin == -lines.norm.vmax
    assert 0.09 < lines.norm.vmax < 0.15
    colours = lines.norm(k[[65, 210]])
    assert colours[0] > 0.85 and colours[1] < 0.35
    [bar_axes] = [a for a in ax.figure.axes if a is not ax]
    assert bar_axes.get_ylabel().startswith("curvature")
    assert ax.figure.axes[-1]._colorbar.extend == "both"
    # The legend entry has the colour of the median curvature (a left bend: red), not the default.
    [entry] = ax.get_legend().get_lines()
    assert entry.get_color() == tuple(lines.to_rgba(np.median(k)))


STRAIGHT = [[0, 0], [1, 0], [2, 0], [3, 0], [4, 0]]


@pytest.mark.parametrize(
    "points, color_by, limits",
    [
        (STRAIGHT, "orientation", (-math.pi, math.pi)),
        (STRAIGHT, "path_length", (0.0, 4.0)),
        (STRAIGHT, "circle_fit_curvature", (0.0, 1.0)),  # all 0.0: the scale starts at 0
        # One outlier at each end: the 2nd and 98th percentiles ignore both.
        (
            [[i, 0] for i in range(100)],
            [-50.0] + [float(i % 10) for i in range(98)] + [500.0],
            (0.0, 9.0),
        ),
        # All values equal: widened around them.
        (STRAIGHT, [2.0] * 5, (1.5, 2.5)),
    ],
)
def test_default_scale_of_each_quantity(points, color_by, limits, ax):
    plot.plot_path(Path2D(points=points), ax=ax, color_by=color_by)
    norm = line_collection(ax).norm
    assert (norm.vmin, norm.vmax) == pytest.approx(limits)


def test_scale_arguments_and_keywords_reach_matplotlib(ax):
    path = bend_with_end_spikes()
    plot.plot_path(
        path, ax=ax, color_by="curvature", vmax=0.3, cmap="RdBu", linestyles="--", alpha=0.5
    )
    lines = line_collection(ax)
    # vmax replaces the upper end only; the lower end keeps its robust default.
    assert lines.norm.vmax == 0.3 and -0.15 < lines.norm.vmin < -0.09
    assert lines.get_cmap().name == "RdBu" and lines.get_alpha() == 0.5
    assert lines.get_linestyle()[0][1] is not None  # dashed

    fig, other = plt.subplots()
    try:
        norm = LogNorm(0.5, 50.0)
        plot.plot_path(path, ax=other, color_by=list(range(1, 301)), norm=norm)
        assert line_collection(other).norm is norm and (norm.vmin, norm.vmax) == (0.5, 50.0)
        [dots] = [c for c in other.collections if isinstance(c, PathCollection)]
        assert dots.norm is norm
        plot.plot_path(path, ax=other, label="plain", linestyle=":", color="tab:red", markers=False)
        [line] = [line for line in other.get_lines() if line.get_label() == "plain"]
        assert line.get_linestyle() == ":" and line.get_color() == "tab:red"
        # Keywords win over the functions' own styles (a line width, here).
        other.clear()
        plot.plot_overlay(path, path, ax=other, linewidth=4.0, legend=False)
        assert [line.get_linewidth() for line in other.get_lines()] == [1.0, 4.0]
    finally:
        plt.close(fig)


@pytest.mark.parametrize(
    "call, error",
    [
        (
            lambda p, ax: plot.plot_path(p, ax=ax, color_by="curvature", cmap="no such map"),
            ValueError,
        ),
        (lambda p, ax: plot.plot_path(p, ax=ax, no_such_property=1), AttributeError),
        (
            lambda p, ax: plot.plot_path(p, ax=ax, color_by="curvature", no_such_property=1),
            AttributeError,
        ),
        (lambda p, ax: plot.plot_overlay(p, p, ax=ax, no_such_property=1), AttributeError),
        (lambda p, ax: plot.plot_arcs(p, ax=ax, no_such_property=1), AttributeError),
    ],
)
def test_matplotlib_reports_its_own_argument_errors(call, error, ax):
    path = quarter_circle()
    with pytest.raises(error):
        call(path, ax)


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
        assert scatter_with_label(other, "segment boundaries") == [
            [1.0, 0.0],
            [3.0, 0.0],
            [5.0, 0.0],
        ]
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
    assert scatter_with_label(ax, "query points") == [
        [5, 3],
        [11, 5],
        [0.005, -0.005],
        [10, 10.004],
    ]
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
        (
            lambda p, ax: plot.plot_path([[0, 0]], ax=ax),
            TypeError,
            "argument 'path': expected a trackgeom.Path2D, got list",
        ),
        (
            lambda p, ax: plot.plot_path(p, ax="axes"),
            TypeError,
            "argument 'ax': expected a matplotlib Axes or None, got str",
        ),
        (
            lambda p, ax: plot.plot_path(p, ax=ax, color_by="speed"),
            ValueError,
            "argument 'color_by': unknown quantity 'speed'",
        ),
        (
            lambda p, ax: plot.plot_path(p, ax=ax, color_by=1),
            ValueError,
            "argument 'color_by': the path has no associated values with handle 1",
        ),
        (
            lambda p, ax: plot.plot_path(p, ax=ax, color_by=-1),
            ValueError,
            "argument 'color_by': the path has no associated",
        ),
        (
            lambda p, ax: plot.plot_path(p, ax=ax, color_by=True),
            TypeError,
            "argument 'color_by': expected",
        ),
        (
            lambda p, ax: plot.plot_path(p, ax=ax, color_by=[1.0, 2.0]),
            ValueError,
            "argument 'color_by': expected one value per point (3), got shape (2,)",
        ),
        (
            lambda p, ax: plot.plot_path(p, ax=ax, color_by=["a", "b", "c"]),
            TypeError,
            "argument 'color_by': expected",
        ),
        (
            lambda p, ax: plot.plot_path(p, ax=ax, color_by=2**64),
            ValueError,
            "argument 'color_by': the path has no associated values with handle 18446744073709551616",
        ),
        (
            lambda p, ax: plot.plot_path(p, ax=ax, cmap="viridis"),
            ValueError,
            "argument 'cmap': colours a quantity",
        ),
        (
            lambda p, ax: plot.plot_path(p, ax=ax, vmax=1.0),
            ValueError,
            "argument 'vmax': colours a quantity",
        ),
        (
            lambda p, ax: plot.plot_path(p, ax=ax, color_by=0, norm=LogNorm(), vmin=1.0),
            ValueError,
            "argument 'norm': pass either norm or vmin/vmax",
        ),
        (
            lambda p, ax: plot.plot_path(p, ax=ax, markers=1),
            TypeError,
            "argument 'markers': expected True or False, got int",
        ),
        (
            lambda p, ax: plot.plot_overlay(p, None, ax=ax),
            TypeError,
            "argument 'others[0]': expected a trackgeom.Path2D, got NoneType",
        ),
        (
            lambda p, ax: plot.plot_overlay(p, p, ax=ax, labels=["a", "b"]),
            ValueError,
            "argument 'labels': expected 1 labels (one per derived path), got 2",
        ),
        (
            lambda p, ax: plot.plot_overlay(p, p, ax=ax, labels="a"),
            TypeError,
            "argument 'labels': expected a sequence of str",
        ),
        (
            lambda p, ax: plot.plot_arcs(p, ax=ax, max_rmse="big"),
            TypeError,
            "argument 'max_rmse': expected a number, got str",
        ),
        (
            lambda p, ax: plot.plot_arcs(p, ax=ax, max_rmse=10**400),
            OverflowError,
            "argument 'max_rmse': int too large",
        ),
        (
            lambda p, ax: plot.plot_arcs(p, ax=ax, start=2**64),
            ValueError,
            "argument 'start': must lie in 0 ... 3",
        ),
        (
            lambda p, ax: plot.plot_point_order(p, ax=ax, sus_angle=10**400),
            OverflowError,
            "argument 'sus_angle'",
        ),
        (
            lambda p, ax: plot.plot_projection(p, [1, 2], ax=ax, epsilon=10**400),
            OverflowError,
            "argument 'epsilon'",
        ),
        (
            lambda p, ax: plot.plot_projection(p, [1, 10**400], ax=ax),
            TypeError,
            "argument 'points': expected a point",
        ),
        (
            lambda p, ax: plot.plot_arcs(p, ax=ax, start=4),
            ValueError,
            "argument 'start': must lie in 0 ... 3",
        ),
        (
            lambda p, ax: plot.plot_arcs(p, ax=ax, start=2, end=1),
            ValueError,
            "argument 'end': must lie in 2 (start) ... 3",
        ),
        (
            lambda p, ax: plot.plot_arcs(p, ax=ax, end=1.5),
            TypeError,
            "argument 'end': expected an integer, got float",
        ),
        (
            lambda p, ax: plot.plot_point_order(p, ax=ax, sus_angle=None),
            TypeError,
            "argument 'sus_angle': expected a number",
        ),
        (
            lambda p, ax: plot.plot_projection(p, "ab", ax=ax),
            TypeError,
            "argument 'points': expected a point",
        ),
        (
            lambda p, ax: plot.plot_projection(p, [[1, 2, 3]], ax=ax),
            ValueError,
            "argument 'points': expected a point [x, y] or an array of shape (m, 2), got shape (1, 3)",
        ),
        (
            lambda p, ax: plot.plot_projection(p, [[1, 2], [3]], ax=ax),
            TypeError,
            "argument 'points': expected a point",
        ),
        (
            lambda p, ax: plot.plot_projection(p, [1, 2], ax=ax, epsilon="0.1"),
            TypeError,
            "argument 'epsilon': expected a number",
        ),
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


HUGE = 1.6e308  # finite, but twice it (or the span from -HUGE to HUGE) is not


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda ax: plot.plot_path(Path2D(points=[[HUGE, 0], [-HUGE, 1]]), ax=ax), "path"),
        (
            lambda ax: plot.plot_path(
                Path2D(points=[[0, 0], [1, HUGE]]), ax=ax, color_by="path_length"
            ),
            "path",
        ),
        (lambda ax: plot.plot_path(Path2D(points=[[0, 0], [1, math.inf]]), ax=ax), "path"),
        (
            lambda ax: plot.plot_overlay(
                Path2D(points=[[-5e307, 0]]), Path2D(points=[[5e307, 0]]), ax=ax
            ),
            "others[0]",
        ),
        (lambda ax: plot.plot_arcs(Path2D(points=[[0, 0], [HUGE, 0]]), ax=ax), "path"),
        (lambda ax: plot.plot_point_order(Path2D(points=[[0, 0], [HUGE, 0]]), ax=ax), "path"),
        (
            lambda ax: plot.plot_projection(Path2D(points=[[0, 0], [1, 0]]), [[HUGE, 0]], ax=ax),
            "points",
        ),
    ],
)
def test_coordinates_beyond_what_matplotlib_can_draw_are_refused_up_front(call, name, ax):
    with pytest.raises(
        ValueError, match=f"^argument '{re.escape(name)}': coordinates from .* cannot be drawn"
    ):
        call(ax)
    assert ax.get_lines() == [] and len(ax.collections) == 0


def test_large_but_drawable_coordinates_and_nan_gaps_are_drawn(ax, tmp_path):
    path = Path2D(points=[[1e307, 0.0], [2e307, 1e307], [math.nan, math.nan], [3e307, 0.0]])
    plot.plot_path(path, ax=ax)
    ax.figure.savefig(tmp_path / "large.png")


def test_circle_fit_curvature_of_a_path_with_more_x_than_y_is_refused(ax):
    longer_x = Path2D(x=[0.0, 1.0, 2.0, 3.0, 4.0], y=[0.0, 1.0, 0.0])
    with pytest.raises(
        ValueError,
        match="^argument 'color_by': 'circle_fit_curvature' needs x and y of one length; "
        "this path has 5 x and 3 y coordinates",
    ):
        plot.plot_path(longer_x, ax=ax, color_by="circle_fit_curvature")
    # More y than x is fine: one value per point.
    longer_y = Path2D(x=[0.0, 1.0, 2.0], y=[0.0, 1.0, 0.0, 5.0])
    plot.plot_path(longer_y, ax=ax, color_by="circle_fit_curvature")
    assert len(line_collection(ax).get_array()) == 2

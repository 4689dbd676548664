"""Pictures of paths, one call each (needs matplotlib: ``pip install "trackgeom[plot]"``).

Every function draws into ``ax`` (the current axes of pyplot when ``ax`` is None), sets equal
scales on both axes (unless the axes already have an aspect of their own), adds a legend for
what it drew (``legend=False`` leaves the legend alone) and returns the axes, so that calls can be
stacked on one picture::

    import matplotlib.pyplot as plt
    from trackgeom import plot

    ax = plot.plot_path(path, color_by="curvature")
    plot.plot_overlay(path, path.smoothed_path_chaikin(3), labels=["Chaikin"], ax=ax)
    plt.show()

Keyword arguments that a function does not know itself go to the matplotlib artist it names
(``alpha=0.5``, ``linestyle="--"``, ``zorder=5``, ...), and matplotlib's own arguments (colours,
colormaps, norms, line widths, labels) are passed on as given, so matplotlib reports their
errors. The functions only read the paths they are given: points, values and handles stay as they
were. Bad values of trackgeom's own arguments raise TypeError, ValueError or OverflowError whose
message starts with the argument's name.
"""

from __future__ import annotations

import math
import operator
from typing import Any, Union
from collections.abc import Iterable, Sequence

try:
    import numpy as np
    from matplotlib.axes import Axes
    from matplotlib.cm import ScalarMappable
    from matplotlib.collections import LineCollection
    from matplotlib.colors import Colormap, LogNorm, Normalize
except ImportError as _missing:  # pragma: no cover - depends on the environment
    raise ImportError(
        "trackgeom.plot needs matplotlib; install it with: pip install 'trackgeom[plot]' (or pip install matplotlib)"
    ) from _missing

from numpy.typing import NDArray

from .trackgeom import Path2D

__all__ = ["plot_path", "plot_overlay", "plot_arcs", "plot_point_order", "plot_projection"]

#: Named per-point quantities that ``plot_path(color_by=...)`` understands.
QUANTITIES = ("curvature", "circle_fit_curvature", "orientation", "path_length")

#: Percentiles of the finite values that bound the default colour scale of ``plot_path``, so that
#: a few extreme values (a spike at an end point, a glitch) do not wash out the rest.
ROBUST_PERCENTILES = (2.0, 98.0)

ColorBy = Union[None, str, int, Sequence[float], NDArray[Any]]
CmapLike = Union[None, str, Colormap]

_INPUT_COLOR = "0.55"
# Coordinates whose magnitude or span reach half the largest float cannot be drawn: matplotlib's
# limits, margins and midpoints overflow to infinity (and fail far from the call, in savefig).
_DRAWABLE = 0.5 * 1.7976931348623157e308


# --- argument checks -------------------------------------------------------------------------


def _fail(name: str, message: str, kind: type[Exception] = TypeError) -> Exception:
    return kind(f"argument '{name}': {message}")


def _type_name(value: object) -> str:
    return type(value).__name__


def _check_path(path: object, name: str = "path") -> Path2D:
    if not isinstance(path, Path2D):
        raise _fail(name, f"expected a trackgeom.Path2D, got {_type_name(path)}")
    return path


def _axes(ax: Axes | None) -> Axes:
    if ax is None:
        import matplotlib.pyplot as plt

        return plt.gca()
    if not isinstance(ax, Axes):
        raise _fail("ax", f"expected a matplotlib Axes or None, got {_type_name(ax)}")
    return ax


def _number(value: object, name: str) -> float:
    if isinstance(value, (str, bytes, bool, np.bool_)):
        raise _fail(name, f"expected a number, got {_type_name(value)}")
    try:
        return float(value)  # type: ignore[arg-type]
    except (TypeError, ValueError):
        raise _fail(name, f"expected a number, got {_type_name(value)}") from None
    except OverflowError as error:  # an int beyond the float range
        raise _fail(name, str(error), OverflowError) from None


def _index(value: object, name: str) -> int:
    if isinstance(value, (bool, np.bool_)):
        raise _fail(name, f"expected an integer, got {_type_name(value)}")
    try:
        return operator.index(value)  # type: ignore[arg-type]
    except TypeError:
        raise _fail(name, f"expected an integer, got {_type_name(value)}") from None


def _flag(value: object, name: str) -> bool:
    if not isinstance(value, (bool, np.bool_)):
        raise _fail(name, f"expected True or False, got {_type_name(value)}")
    return bool(value)


def _points_array(path: Path2D) -> NDArray[np.float64]:
    # points_np is (0, 0) for an empty path; (0, 2) keeps the column slicing below uniform.
    points = path.points_np
    return points.reshape(-1, 2) if points.size else np.zeros((0, 2))


def _check_drawable(parts: Iterable[tuple[str, NDArray[np.float64]]]) -> None:
    """Refuses coordinates whose magnitude or joint span matplotlib cannot represent.

    The parts are added in order; the first whose coordinates (alone or together with those
    before it) reach half the largest float is named. NaN coordinates are skipped (matplotlib
    leaves a gap).
    """
    low = np.full(2, np.inf)
    high = np.full(2, -np.inf)
    for name, points in parts:
        known = points[~np.isnan(points).any(axis=1)]
        if not len(known):
            continue
        low, high = np.minimum(low, known.min(axis=0)), np.maximum(high, known.max(axis=0))
        with np.errstate(over="ignore", invalid="ignore"):
            span = high - low
            reach = np.maximum(np.abs(low), np.abs(high))
        if not (np.all(span < _DRAWABLE) and np.all(reach < _DRAWABLE)):
            raise _fail(
                name,
                f"coordinates from {low.tolist()} to {high.tolist()} cannot be drawn: their "
                "magnitude and span must stay below about 9e307 (shift or scale them first)",
                ValueError,
            )


# --- drawing helpers -------------------------------------------------------------------------


def _finish(ax: Axes, legend: bool) -> Axes:
    # Paths are geometry: equal scales on both axes, unless the caller has chosen an aspect.
    if ax.get_aspect() == "auto":
        ax.set_aspect("equal", adjustable="datalim")
    ax.autoscale_view()
    if legend:
        handles, labels = ax.get_legend_handles_labels()
        if handles:
            ax.legend(handles, labels, loc="best", fontsize="small")
    return ax


def _draw_plain(
    ax: Axes,
    points: NDArray[np.float64],
    label: str | None,
    color: Any,
    markers: bool,
    linewidth: Any,
    zorder: float = 2.0,
    overrides: dict[str, Any] | None = None,
) -> None:
    """A line through the points; `overrides` (the caller's keyword arguments) win over the style."""
    style = dict(
        color=color,
        linewidth=linewidth,
        label=label,
        marker="o" if markers else None,
        markersize=2.5,
        zorder=zorder,
    )
    ax.plot(points[:, 0], points[:, 1], **{**style, **(overrides or {})})


def _segments(points: NDArray[np.float64]) -> NDArray[np.float64]:
    return np.stack([points[:-1], points[1:]], axis=1)


# How the default colour scale of each kind of value is chosen (see _default_limits).
_SIGNED, _UNSIGNED, _ROBUST, _FULL, _ANGLE = "signed", "unsigned", "robust", "full", "angle"


def _values_for(
    path: Path2D, color_by: ColorBy, n: int
) -> tuple[NDArray[np.float64], str, str, str]:
    """Per-point values, their colour bar label, the default colormap and the kind of scale."""
    if isinstance(color_by, str):
        if color_by == "curvature":
            return path.curvature_np, "curvature (1/length, + left turn)", "coolwarm", _SIGNED
        if color_by == "circle_fit_curvature":
            if len(path.x) > n:
                # One value per entry of x, and the circle fits need a y for each: refused here
                # rather than failing inside the fit.
                raise _fail(
                    "color_by",
                    f"'circle_fit_curvature' needs x and y of one length; this path has "
                    f"{len(path.x)} x and {len(path.y)} y coordinates (Path2D(points=path.points) "
                    "drops the extra ones)",
                    ValueError,
                )
            return (
                np.asarray(path.compute_circle_fit_curvature(), dtype=np.float64),
                "circle-fit curvature (1/length)",
                "viridis",
                _UNSIGNED,
            )
        if color_by == "orientation":
            return path.orientation_np, "orientation (rad)", "twilight", _ANGLE
        if color_by == "path_length":
            return path.path_length_per_point_np, "path length", "viridis", _FULL
        raise _fail(
            "color_by",
            f"unknown quantity {color_by!r}; expected one of {', '.join(QUANTITIES)}, "
            "a handle of associated values or one value per point",
            ValueError,
        )
    if isinstance(color_by, (int, np.integer)) and not isinstance(color_by, (bool, np.bool_)):
        handle = int(color_by)
        values = None
        if handle >= 0:
            try:
                values = path.associated_value_np(handle)
            except OverflowError:  # beyond any handle a path can have
                values = None
        if values is None:
            raise _fail(
                "color_by", f"the path has no associated values with handle {handle}", ValueError
            )
        return values, f"associated values {handle}", "viridis", _ROBUST
    if isinstance(color_by, (bool, np.bool_, bytes)):
        raise _fail(
            "color_by", f"expected a quantity name, a handle or values, got {_type_name(color_by)}"
        )
    try:
        values = np.asarray(color_by, dtype=np.float64)
    except (TypeError, ValueError, OverflowError):
        raise _fail(
            "color_by",
            f"expected a quantity name, a handle or one number per point, "
            f"got {_type_name(color_by)}",
        ) from None
    if values.shape != (n,):
        raise _fail(
            "color_by", f"expected one value per point ({n}), got shape {values.shape}", ValueError
        )
    return values, "value", "viridis", _ROBUST


def _default_limits(values: NDArray[np.float64], kind: str) -> tuple[float, float]:
    """The default colour scale: robust percentiles, symmetric around 0 for signed values."""
    if kind == _ANGLE:
        return -math.pi, math.pi
    finite = values[np.isfinite(values)]
    if finite.size == 0:
        return (-1.0, 1.0) if kind == _SIGNED else (0.0, 1.0)
    low_percentile, high_percentile = ROBUST_PERCENTILES
    if kind == _SIGNED:
        magnitude = np.abs(finite)
        top = float(np.percentile(magnitude, high_percentile)) or float(magnitude.max()) or 1.0
        return -top, top
    if kind == _FULL:
        low, high = float(finite.min()), float(finite.max())
    else:
        low, high = (float(v) for v in np.percentile(finite, [low_percentile, high_percentile]))
        if kind == _UNSIGNED:
            low = 0.0
    if not low < high:
        low, high = float(finite.min()), float(finite.max())
    if not low < high:
        low, high = (0.0, 2.0 * high or 1.0) if kind == _UNSIGNED else (low - 0.5, high + 0.5)
    return low, high


def _extend(values: NDArray[np.float64], norm: Normalize) -> str:
    """Which ends of the colour bar get an arrow: where values lie beyond the scale."""
    finite = values[np.isfinite(values)]
    if finite.size == 0 or norm.vmin is None or norm.vmax is None:
        return "neither"
    below, above = bool(finite.min() < norm.vmin), bool(finite.max() > norm.vmax)
    return {(True, True): "both", (True, False): "min", (False, True): "max"}.get(
        (below, above), "neither"
    )


# --- public functions ------------------------------------------------------------------------


def plot_path(
    path: Path2D,
    *,
    ax: Axes | None = None,
    color_by: ColorBy = None,
    label: str | None = "path",
    color: Any = None,
    cmap: CmapLike = None,
    norm: Normalize | None = None,
    vmin: float | None = None,
    vmax: float | None = None,
    colorbar: bool = True,
    markers: bool = True,
    linewidth: float = 1.5,
    legend: bool = True,
    **kwargs: Any,
) -> Axes:
    """Draws a path as a line through its points.

    :param path: The path to draw.
    :param ax: Axes to draw into; the current pyplot axes when None.
    :param color_by: None for one colour; or colour the line and its points by a per-point
        quantity: ``"curvature"`` (signed, blue for right and red for left turns),
        ``"circle_fit_curvature"``, ``"orientation"`` or ``"path_length"``; by the associated
        values of a handle (an int); or by a sequence or array of one value per point.
    :param label: Legend entry (None for none).
    :param color: Line colour when ``color_by`` is None (matplotlib's colour cycle when None).
    :param cmap: Colormap (name or object) for ``color_by``.
    :param norm: A matplotlib norm for ``color_by``, used as given (for example
        ``matplotlib.colors.LogNorm()``); replaces the default scale.
    :param vmin: Lower end of the default colour scale (its robust value when None).
    :param vmax: Upper end of the default colour scale (its robust value when None).
    :param colorbar: Whether to add a colour bar when ``color_by`` is given.
    :param markers: Whether to mark the points.
    :param linewidth: Line width in points.
    :param legend: Whether to (re)draw the axes' legend.
    :param kwargs: Passed to the line: ``Axes.plot`` without ``color_by``, the
        ``LineCollection`` with it.
    :returns: The axes drawn into.

    The default colour scale runs from the 2nd to the 98th percentile of the finite values, so
    that a few extreme values do not wash out the rest (the colour bar shows arrows where values
    lie beyond it); for ``"curvature"`` it is symmetric around 0 (up to the 98th percentile of
    the magnitudes), for ``"circle_fit_curvature"`` it starts at 0, ``"orientation"`` spans
    -pi ... pi and ``"path_length"`` its whole range.
    """
    path = _check_path(path)
    axes = _axes(ax)
    colorbar = _flag(colorbar, "colorbar")
    markers = _flag(markers, "markers")
    legend = _flag(legend, "legend")
    points = _points_array(path)
    _check_drawable([("path", points)])
    n = len(points)

    if color_by is None:
        scale = {"cmap": cmap, "norm": norm, "vmin": vmin, "vmax": vmax}
        given = [name for name, value in scale.items() if value is not None]
        if given:
            raise _fail(given[0], "colours a quantity: pass color_by as well", ValueError)
        _draw_plain(axes, points, label, color, markers, linewidth, overrides=kwargs)
        return _finish(axes, legend)

    values, bar_label, default_cmap, kind = _values_for(path, color_by, n)
    if norm is None:
        low, high = _default_limits(values, kind)
        norm = Normalize(low if vmin is None else vmin, high if vmax is None else vmax)
    elif vmin is not None or vmax is not None:
        raise _fail(
            "norm", "pass either norm or vmin/vmax (set the limits on the norm itself)", ValueError
        )
    colormap = default_cmap if cmap is None else cmap
    mappable: ScalarMappable | None = None
    if n >= 2:
        style = dict(cmap=colormap, norm=norm, linewidths=linewidth)
        lines = LineCollection(list(_segments(points)), **{**style, **kwargs})
        lines.set_array((values[:-1] + values[1:]) * 0.5)
        axes.add_collection(lines)
        mappable = lines
        if label is not None:
            # The legend entry in the colour of the median value (a collection's own entry would
            # show matplotlib's default colour, which the line does not have).
            lines.autoscale_None()
            finite = values[np.isfinite(values)]
            middle = (
                lines.get_cmap()(float(norm(float(np.median(finite))))) if finite.size else "0.5"
            )
            axes.plot([], [], color=middle, linewidth=linewidth, label=label)
    if markers or n == 1:
        # The dots share the line's colormap and norm (a norm given without limits is scaled by
        # the line's values when it is drawn).
        dots = axes.scatter(
            points[:, 0],
            points[:, 1],
            c=values,
            cmap=colormap,
            norm=norm,
            s=10,
            zorder=3,
            label=label if mappable is None else None,
        )
        mappable = mappable or dots
    if colorbar and mappable is not None:
        mappable.autoscale_None()
        axes.figure.colorbar(mappable, ax=axes, label=bar_label, extend=_extend(values, norm))
    return _finish(axes, legend)


def plot_overlay(
    path: Path2D,
    *others: Path2D,
    ax: Axes | None = None,
    labels: Sequence[str] | None = None,
    label: str | None = "input",
    markers: bool = True,
    legend: bool = True,
    **kwargs: Any,
) -> Axes:
    """Draws a path in grey and, over it, paths derived from it (smoothed, resampled, cut, ...).

    :param path: The input path, drawn in grey with its points marked.
    :param others: The derived paths, each in the next colour of the axes' colour cycle.
    :param ax: Axes to draw into; the current pyplot axes when None.
    :param labels: Legend entries of the derived paths, one per path (default "path 1", ...).
    :param label: Legend entry of the input path.
    :param markers: Whether to mark the points of the derived paths.
    :param legend: Whether to (re)draw the axes' legend.
    :param kwargs: Passed to ``Axes.plot`` for each derived path (for example ``linewidth``).
    :returns: The axes drawn into.
    """
    path = _check_path(path)
    checked = [_check_path(other, f"others[{i}]") for i, other in enumerate(others)]
    axes = _axes(ax)
    markers = _flag(markers, "markers")
    legend = _flag(legend, "legend")
    if labels is None:
        names: list[str | None] = [f"path {i + 1}" for i in range(len(checked))]
    else:
        if isinstance(labels, str) or not isinstance(labels, Sequence):
            raise _fail("labels", f"expected a sequence of str, got {_type_name(labels)}")
        if len(labels) != len(checked):
            raise _fail(
                "labels",
                f"expected {len(checked)} labels (one per derived path), got {len(labels)}",
                ValueError,
            )
        names = list(labels)
    drawn = [_points_array(path)] + [_points_array(other) for other in checked]
    _check_drawable(zip(["path"] + [f"others[{i}]" for i in range(len(checked))], drawn))

    _draw_plain(axes, drawn[0], label, _INPUT_COLOR, True, 1.0, zorder=1.5)
    for points, name in zip(drawn[1:], names):
        _draw_plain(axes, points, name, None, markers, 1.8, overrides=kwargs)
    return _finish(axes, legend)


def plot_arcs(
    path: Path2D,
    *,
    ax: Axes | None = None,
    max_rmse: float = 0.15,
    start: int = 0,
    end: int | None = None,
    cmap: CmapLike = None,
    norm: Normalize | None = None,
    colorbar: bool = True,
    annotate: bool = False,
    linewidth: float = 3.0,
    legend: bool = True,
    **kwargs: Any,
) -> Axes:
    """Draws the arc segments of ``path.find_circle_segments(start, end, max_rmse)``, each coloured by
    its radius (logarithmic colour scale); pieces of fewer than three points, which get no circle,
    are drawn dashed in grey. Short ticks mark where segments meet.

    :param path: The path to decompose.
    :param ax: Axes to draw into; the current pyplot axes when None.
    :param max_rmse: Largest RMSE of a circle fit, in the path's length unit.
    :param start: Index of the first point of the range.
    :param end: Index after the last point of the range (the number of points when None).
    :param cmap: Colormap (name or object) for the radii.
    :param norm: A matplotlib norm for the radii, used as given (default: logarithmic from the
        smallest to the largest radius).
    :param colorbar: Whether to add a colour bar of the radii.
    :param annotate: Whether to write each arc's radius next to its middle point.
    :param linewidth: Line width of the arcs in points.
    :param legend: Whether to (re)draw the axes' legend.
    :param kwargs: Passed to the ``LineCollection`` of the arcs.
    :returns: The axes drawn into.
    """
    path = _check_path(path)
    axes = _axes(ax)
    rmse = _number(max_rmse, "max_rmse")
    points = _points_array(path)
    n = len(points)
    first = _index(start, "start")
    last = n if end is None else _index(end, "end")
    if not 0 <= first <= n:
        raise _fail(
            "start", f"must lie in 0 ... {n} (the number of points), got {first}", ValueError
        )
    if not first <= last <= n:
        raise _fail(
            "end",
            f"must lie in {first} (start) ... {n} (the number of points), got {last}",
            ValueError,
        )
    colorbar = _flag(colorbar, "colorbar")
    annotate = _flag(annotate, "annotate")
    legend = _flag(legend, "legend")
    _check_drawable([("path", points)])

    segments = path.find_circle_segments(first, last, rmse)
    arc_pieces: list[NDArray[np.float64]] = []
    arc_radii: list[float] = []
    short_pieces: list[NDArray[np.float64]] = []
    for seg_start, seg_end, curvature in segments:
        # Each segment runs on to the next one's first point, so that the drawing has no gaps.
        stop = min(seg_end + 1, last)
        piece = _segments(points[seg_start:stop])
        if curvature > 0.0 and np.isfinite(curvature):
            arc_pieces.extend(piece)
            arc_radii.extend([1.0 / curvature] * len(piece))
        else:
            short_pieces.extend(piece)
    if short_pieces:
        axes.add_collection(
            LineCollection(
                short_pieces,
                colors=_INPUT_COLOR,
                linewidths=1.2,
                linestyles="--",
                label="fewer than 3 points (no arc)",
            )
        )
    if arc_pieces:
        radii = np.asarray(arc_radii)
        if norm is None:
            low, high = float(radii.min()), float(radii.max())
            if low == high:
                low, high = low / 2.0, high * 2.0
            norm = LogNorm(low, high)
        style = dict(
            cmap="plasma" if cmap is None else cmap,
            norm=norm,
            linewidths=linewidth,
            capstyle="round",
        )
        arcs = LineCollection(arc_pieces, **{**style, **kwargs})
        arcs.set_array(radii)
        axes.add_collection(arcs)
        # A legend entry in a colour from the middle of the scale (a collection's own entry would
        # show the default colour).
        axes.plot(
            [],
            [],
            color=arcs.get_cmap()(0.5),
            linewidth=linewidth,
            label="arc segments (colour: radius)",
        )
        if colorbar:
            axes.figure.colorbar(arcs, ax=axes, label="arc radius (length unit)")
    cuts = [seg_start for seg_start, _, _ in segments[1:] if seg_start < n]
    if cuts:
        axes.scatter(
            points[cuts, 0],
            points[cuts, 1],
            marker="|",
            s=90,
            color="black",
            linewidths=1.0,
            zorder=4,
            label="segment boundaries",
        )
    if annotate:
        for seg_start, seg_end, curvature in segments:
            if curvature > 0.0 and np.isfinite(curvature) and seg_end > seg_start:
                middle = points[(seg_start + seg_end - 1) // 2]
                axes.annotate(
                    f"R {1.0 / curvature:.3g}",
                    (middle[0], middle[1]),
                    xytext=(4, 4),
                    textcoords="offset points",
                    fontsize="x-small",
                )
    # Keep the whole path in view even where only a range was decomposed.
    axes.update_datalim(points if n else np.zeros((0, 2)))
    return _finish(axes, legend)


def plot_point_order(
    path: Path2D,
    *,
    ax: Axes | None = None,
    sus_angle: float = 2.8,
    show_repaired: bool = True,
    annotate: bool = True,
    legend: bool = True,
    **kwargs: Any,
) -> Axes:
    """Draws a path with the points that ``detect_corrupted_point_order(sus_angle)`` flags and the
    points that ``repair_corrupted_point_order(sus_angle)`` removes (repair runs detection again
    after each removal, so it may remove more points than were flagged), and the repaired path.

    :param path: The path to check.
    :param ax: Axes to draw into; the current pyplot axes when None.
    :param sus_angle: Turn angle in radians from which a point is suspicious.
    :param show_repaired: Whether to draw the repaired path.
    :param annotate: Whether to write the index next to each flagged or removed point.
    :param legend: Whether to (re)draw the axes' legend.
    :param kwargs: Passed to ``Axes.plot`` for the input path.
    :returns: The axes drawn into.
    """
    path = _check_path(path)
    axes = _axes(ax)
    angle = _number(sus_angle, "sus_angle")
    show_repaired = _flag(show_repaired, "show_repaired")
    annotate = _flag(annotate, "annotate")
    legend = _flag(legend, "legend")
    points = _points_array(path)
    _check_drawable([("path", points)])
    n = len(points)

    flagged = path.detect_corrupted_point_order(angle)
    # Repair a copy that carries each point's index, to learn which points the repair dropped.
    # (The caller's path is left alone: values are attached to the copy only.)
    copy = Path2D(points=points)
    handle = copy.add_associated_values(np.arange(n, dtype=np.float64))
    repaired = copy.repair_corrupted_point_order(angle)
    kept_values = repaired.associated_values(handle) or []
    kept = {int(i) for i in kept_values}
    removed = [i for i in range(n) if i not in kept]

    # The repaired path goes underneath, wide and light, so that the input's detour stays visible.
    if show_repaired:
        repaired_points = _points_array(repaired)
        axes.plot(
            repaired_points[:, 0],
            repaired_points[:, 1],
            color="tab:green",
            linewidth=4.0,
            alpha=0.45,
            solid_capstyle="round",
            label="repaired",
            zorder=1.5,
        )
    _draw_plain(axes, points, "input", "0.35", True, 1.0, overrides=kwargs)
    if removed:
        axes.scatter(
            points[removed, 0],
            points[removed, 1],
            s=90,
            facecolors="none",
            edgecolors="tab:red",
            linewidths=1.5,
            zorder=4,
            label="removed by repair",
        )
    if flagged:
        axes.scatter(
            points[flagged, 0],
            points[flagged, 1],
            s=40,
            marker="x",
            color="tab:red",
            zorder=5,
            label="flagged by detection",
        )
    if annotate:
        for i in sorted(set(flagged) | set(removed)):
            axes.annotate(
                str(i),
                (points[i, 0], points[i, 1]),
                xytext=(5, 5),
                textcoords="offset points",
                fontsize="x-small",
                color="tab:red",
            )
    return _finish(axes, legend)


def plot_projection(
    path: Path2D,
    points: Any,
    *,
    ax: Axes | None = None,
    epsilon: float = 0.01,
    show_path: bool = True,
    annotate: bool = False,
    legend: bool = True,
    **kwargs: Any,
) -> Axes:
    """Draws query points, their foot points on the path and the connecting lines; points that
    project onto no segment (``index_from_point`` gives None) are drawn as grey crosses.

    The foot point of a query point q is found on segment ``path.index_from_point(q, epsilon)``:
    the path's first or last point when q lies within ``epsilon`` of it (per coordinate), else the
    perpendicular foot on that segment.

    :param path: The path to project onto.
    :param points: One point [x, y], a sequence of points or an array of shape (m, 2).
    :param ax: Axes to draw into; the current pyplot axes when None.
    :param epsilon: Distance within which two points count as equal (per coordinate).
    :param show_path: Whether to draw the path as well.
    :param annotate: Whether to write the path length ``path_length_from_point`` at each foot point.
    :param legend: Whether to (re)draw the axes' legend.
    :param kwargs: Passed to ``Axes.scatter`` for the query points that project onto the path.
    :returns: The axes drawn into.
    """
    path = _check_path(path)
    axes = _axes(ax)
    if isinstance(points, (str, bytes)):
        raise _fail(
            "points", f"expected a point [x, y] or a sequence of points, got {_type_name(points)}"
        )
    try:
        queries = np.asarray(points, dtype=np.float64)
    except (TypeError, ValueError, OverflowError):
        raise _fail(
            "points", f"expected a point [x, y] or a sequence of points, got {_type_name(points)}"
        ) from None
    if queries.shape == (2,):
        queries = queries.reshape(1, 2)
    if queries.ndim != 2 or queries.shape[1] != 2:
        raise _fail(
            "points",
            f"expected a point [x, y] or an array of shape (m, 2), got shape {queries.shape}",
            ValueError,
        )
    eps = _number(epsilon, "epsilon")
    show_path = _flag(show_path, "show_path")
    annotate = _flag(annotate, "annotate")
    legend = _flag(legend, "legend")
    vertices = _points_array(path)
    _check_drawable([("path", vertices), ("points", queries)])
    n = len(vertices)

    feet: list[NDArray[np.float64]] = []
    found: list[NDArray[np.float64]] = []
    outside: list[NDArray[np.float64]] = []
    for q in queries:
        index = path.index_from_point(q, eps)
        if index is None:
            outside.append(q)
            continue
        feet.append(_foot_point(vertices, n, index, q, eps))
        found.append(q)

    if show_path:
        _draw_plain(axes, vertices, "path", _INPUT_COLOR, True, 1.2, zorder=1.5)
    if found:
        links = [np.stack([q, f]) for q, f in zip(found, feet)]
        axes.add_collection(
            LineCollection(links, colors="tab:blue", linewidths=0.9, linestyles=":", zorder=2.5)
        )
        query_array, foot_array = np.asarray(found), np.asarray(feet)
        style = dict(s=18, color="tab:blue", zorder=4, label="query points")
        axes.scatter(query_array[:, 0], query_array[:, 1], **{**style, **kwargs})
        axes.scatter(
            foot_array[:, 0],
            foot_array[:, 1],
            s=18,
            color="tab:orange",
            zorder=4,
            label="foot points",
        )
        axes.update_datalim(np.concatenate([query_array, foot_array]))
        if annotate:
            for q, f in zip(found, feet):
                length = path.path_length_from_point(q, eps)
                if length is not None:
                    axes.annotate(
                        f"s={length:.3g}",
                        (f[0], f[1]),
                        xytext=(4, -10),
                        textcoords="offset points",
                        fontsize="x-small",
                        color="tab:orange",
                    )
    if outside:
        outside_array = np.asarray(outside)
        axes.scatter(
            outside_array[:, 0],
            outside_array[:, 1],
            s=30,
            marker="x",
            color=_INPUT_COLOR,
            zorder=4,
            label="outside the path",
        )
        axes.update_datalim(outside_array)
    return _finish(axes, legend)


def _foot_point(
    vertices: NDArray[np.float64], n: int, index: int, q: NDArray[np.float64], eps: float
) -> NDArray[np.float64]:
    # The end-point rules of the projection: within epsilon (per coordinate) of the first or last
    # point, the foot point is that point itself.
    if index == n - 1:
        return np.asarray(vertices[n - 1], dtype=np.float64)
    if index == 0 and bool(np.all(np.abs(q - vertices[0]) <= eps)):
        return np.asarray(vertices[0], dtype=np.float64)
    a, d = vertices[index], vertices[index + 1] - vertices[index]
    t = float(np.dot(q - a, d) / np.dot(d, d))
    return np.asarray(a + d * t, dtype=np.float64)

"""A first look at trackgeom: build a path, read what it knows about itself, reshape it.

    python examples/quickstart.py [picture.png]

Prints what it finds. With matplotlib installed (pip install "trackgeom[plot]") it also draws a
noisy recorded lane, its repair, its smoothing and its arcs into one picture (quickstart.png by
default).
"""

import importlib.util
import math
import random
import sys
from typing import Callable

from trackgeom import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod

# A quarter circle of radius 10, as a lane centre line might be recorded.
points = [
    [10 * math.cos(a / 20 * math.pi / 2), 10 * math.sin(a / 20 * math.pi / 2)] for a in range(21)
]
path = Path2D(points=points)

print(f"{len(path.points)} points, length {path.length:.4f} (a quarter circle: {5 * math.pi:.4f})")
print(
    "heading at start, middle, end (degrees):",
    [round(math.degrees(path.orientation[i]), 2) for i in (0, 10, 20)],
)
print("unit tangent at the middle point:", [round(c, 4) for c in path.unit_tangent_vector[10]])

# Per-point values travel with the path through resampling, cutting and repair.
speed = path.add_associated_values([5.0 + 0.1 * i for i in range(21)])

# Resample every metre with Catmull-Rom interpolation.
resampled = path.resampled_path(
    ResamplingMethod.by_sampling_distance(1.0), InterpolationMethod.Cubic
)
resampled_speed = resampled.associated_values(speed)
assert resampled_speed is not None  # the handle is carried over
print(
    f"resampled: {len(resampled.points)} points; speed there: {[round(v, 2) for v in resampled_speed[:4]]} ..."
)

# Where along the path is a point seen from the side, and what lies between two such points?
# Both give None for a point that projects onto no segment of the path.
along = path.path_length_from_point([6.5, 6.9])
print("path length at (6.5, 6.9):", None if along is None else round(along, 4))
part = path.sub_path(start=[9.0, 3.0], end=[3.0, 9.0])
if part is not None:
    print(f"sub path: {len(part.points)} points, length {part.length:.4f}")

# The circle the path lies on, found by arc segmentation: curvature 1/10.
print("arc segments:", [(s, e, round(k, 4)) for s, e, k in path.find_circle_segments(0, 21)])

# Smoothing by corner cutting, and a recorded path with a point out of order.
print("Chaikin, 2 passes:", len(path.smoothed_path_chaikin(2).points), "points")
# Elastic band: interior points may move 0.2 along their normals; a QP keeps the bends gentle.
# It gives None when the solver finds no solution.
zigzag = Path2D(points=[[x, 0.3 * (-1) ** round(x)] for x in range(8)])
band = zigzag.smoothed_path_elastic_band(0.2, ElasticBandMethod.OrthogonalBounds)
if band is not None:
    print("elastic band, y before/after:", zigzag.y, [round(v, 3) for v in band.y])
glitch = Path2D(points=[[0, 0], [1, 0], [2, 0], [1.5, 0], [3, 0]])
print(
    "suspicious points:",
    glitch.detect_corrupted_point_order(),
    "-> repaired:",
    glitch.repair_corrupted_point_order().points,
)

# From separate coordinate lists, and as NumPy arrays (when NumPy is installed).
straight = Path2D(x=[0.0, 3.0, 6.0], y=[0.0, 4.0, 8.0])
if importlib.util.find_spec("numpy") is not None:
    print("points as an array:\n", straight.points_np)
print(f"straight path: length {straight.length}, curvature {straight.curvature}")


def recorded_lane() -> Path2D:
    """A lane recorded every metre with 10 cm of noise: 30 m straight east, a left bend of radius
    20 m, 25 m straight north; the recorder swapped two samples."""
    rng = random.Random(7)
    bend = 20.0 * math.pi / 2
    lane = []
    for i in range(86):
        s = float(i)
        if s < 30.0:
            x, y = s, 0.0
        elif s < 30.0 + bend:
            a = (s - 30.0) / 20.0
            x, y = 30.0 + 20.0 * math.sin(a), 20.0 - 20.0 * math.cos(a)
        else:
            x, y = 50.0, 20.0 + (s - 30.0 - bend)
        lane.append([x + rng.gauss(0.0, 0.1), y + rng.gauss(0.0, 0.1)])
    lane[12], lane[13] = lane[13], lane[12]
    return Path2D(points=lane)


def draw(filename: str) -> None:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.axes import Axes

    from trackgeom import plot

    recorded = recorded_lane()
    repaired = recorded.repair_corrupted_point_order()
    band = repaired.smoothed_path_elastic_band(0.3, ElasticBandMethod.OrthogonalBounds)
    if band is None:
        raise RuntimeError("the elastic band found no solution")
    chaikin = repaired.smoothed_path_chaikin(3)

    fig, axes = plt.subplots(2, 2, figsize=(12, 10.5), layout="constrained")
    fig.suptitle(
        "trackgeom quickstart: a lane recorded every metre with 10 cm of noise, made usable"
    )

    def zoom(
        ax: Axes,
        xlim: tuple[float, float],
        ylim: tuple[float, float],
        draw: Callable[[Axes], object],
        equal: bool = True,
    ) -> Axes:
        """An inset in the empty upper left of `ax` showing the given window."""
        inset = ax.inset_axes((0.12, 0.45, 0.5, 0.52))
        draw(inset)
        inset.set_aspect("equal" if equal else "auto", adjustable="box")
        inset.set_xlim(*xlim)
        inset.set_ylim(*ylim)
        inset.tick_params(labelsize=7)
        ax.indicate_inset_zoom(inset, edgecolor="0.3")
        return inset

    # (a) Two samples swapped: detection flags the turn-backs, repair drops the points.
    ax = axes[0, 0]
    plot.plot_point_order(recorded, ax=ax, annotate=False)
    ax.legend(loc="center left", bbox_to_anchor=(0.0, 0.25), fontsize="small")
    ax.set_title("a) two samples out of order: flagged and removed")
    # The detour runs back along the lane; stretching y separates its legs.
    inset = zoom(
        ax,
        (10.5, 14.5),
        (-0.3, 0.3),
        lambda inset: plot.plot_point_order(recorded, ax=inset, legend=False),
        equal=False,
    )
    inset.text(
        0.97,
        0.05,
        "y stretched; the input runs 11, 12, 13, 14\nwith 12 and 13 swapped",
        transform=inset.transAxes,
        ha="right",
        fontsize=7,
    )

    # (b) Elastic band (each point moves at most 0.3 m along its normal) and Chaikin's corner cutting.
    ax = axes[0, 1]
    labels = ["elastic band, at most 0.3 m off", "Chaikin, 3 passes"]
    plot.plot_overlay(
        repaired, band, chaikin, ax=ax, label="repaired recording", labels=labels, markers=False
    )
    ax.legend(loc="center left", bbox_to_anchor=(0.0, 0.25), fontsize="small")
    ax.set_title("b) smoothing")
    zoom(
        ax,
        (38.5, 46.5),
        (1.5, 8.5),
        lambda inset: plot.plot_overlay(
            repaired, band, chaikin, ax=inset, markers=False, legend=False
        ),
    )

    # (c) The smoothed lane as circular arcs: each segment coloured by its radius.
    ax = axes[1, 0]
    plot.plot_arcs(band, ax=ax, max_rmse=0.05, annotate=True)
    ax.set_title("c) arc segments of the elastic band (RMSE at most 5 cm)")

    # (d) Why smoothing matters: curvature along the lane.
    ax = axes[1, 1]
    ax.plot(
        repaired.path_length_per_point,
        repaired.curvature,
        color="0.6",
        linewidth=1.0,
        label="repaired recording: curvature",
    )
    ax.plot(band.path_length_per_point, band.curvature, label="elastic band: curvature")
    ax.plot(
        band.path_length_per_point,
        band.compute_circle_fit_curvature(0.05),
        label="elastic band: circle-fit curvature (unsigned)",
    )
    ax.axhline(1 / 20, color="black", linewidth=0.8, linestyle="--", label="the bend: 1/20 m")
    ax.set_xlabel("path length (m)")
    ax.set_ylabel("curvature (1/m, + left)")
    ax.set_ylim(-0.25, 0.25)
    ax.set_title("d) curvature along the lane")
    ax.legend(loc="lower right", fontsize="small")
    ax.grid(alpha=0.3)

    for ax in axes.flat[:3]:
        ax.set_xlabel("x (m)")
        ax.set_ylabel("y (m)")
    fig.savefig(filename, dpi=110)
    plt.close(fig)
    print(f"picture written to {filename}")


if importlib.util.find_spec("matplotlib") is None:
    print("matplotlib is not installed: no picture (pip install 'trackgeom[plot]' draws one)")
else:
    draw(sys.argv[1] if len(sys.argv) > 1 else "quickstart.png")

"""
Good curvature from noisy fixes
===============================

Curvature is the second derivative of position, and noise in positions reaches it divided by the
square of the point spacing: fixes 1 m apart with 10 cm of noise give curvature errors of about
0.1 1/m, more than the bends of any road. This guide measures what helps, against a known truth:

- an even spacing (the :attr:`~trackgeom.Path2D.curvature` property differentiates over the
  point index, so it needs one), and which spacing;
- which smoothing: the elastic band, Chaikin's corner cutting, or none;
- circle-fit curvature, which fits arcs instead of differentiating.

The lane is made here: 100 m straight, a left bend of radius 40 m, 60 m straight, a right bend of
radius 25 m, 80 m straight, sampled about every metre (as a survey vehicle at 10 m/s and 10 Hz
does), with 10 cm of noise per coordinate.
"""

# %%
# The lane and its true curvature
# -------------------------------

from __future__ import annotations
import math
from typing import Callable

import matplotlib.pyplot as plt
import numpy as np
from numpy.typing import ArrayLike, NDArray

from trackgeom import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod
from trackgeom.plot import plot_path

rng = np.random.default_rng(7)

# Pieces of the lane: (length in m, curvature in 1/m); positive curvature turns left.
PIECES = [
    (100.0, 0.0),
    (40.0 * math.pi / 2, 1 / 40),
    (60.0, 0.0),
    (25.0 * math.pi / 2, -1 / 25),
    (80.0, 0.0),
]
ENDS = np.cumsum([length for length, _ in PIECES])


def true_curvature(s: ArrayLike) -> NDArray[np.float64]:
    """The curvature after s metres along the lane."""
    piece = np.minimum(np.searchsorted(ENDS, s, side="right"), len(PIECES) - 1)
    return np.asarray(np.array([k for _, k in PIECES])[piece], dtype=np.float64)


def lane_points(s: NDArray[np.float64]) -> NDArray[np.float64]:
    """Points of the true lane at the path lengths s (a fine numerical integration)."""
    fine = np.linspace(0.0, ENDS[-1], 200_001)
    heading = np.concatenate([[0.0], np.cumsum(true_curvature(fine[:-1]) * np.diff(fine))])
    x = np.concatenate([[0.0], np.cumsum(np.cos(heading[:-1]) * np.diff(fine))])
    y = np.concatenate([[0.0], np.cumsum(np.sin(heading[:-1]) * np.diff(fine))])
    return np.column_stack([np.interp(s, fine, x), np.interp(s, fine, y)])


truth = Path2D(points=lane_points(np.linspace(0.0, ENDS[-1], 4001)))
# Fixes about a metre apart (the speed varies a little), 10 cm of noise.
s_fixes = np.cumsum(rng.uniform(0.8, 1.2, int(ENDS[-1] / 1.0)))
s_fixes = s_fixes[s_fixes < ENDS[-1]]
fixes = Path2D(points=lane_points(s_fixes) + rng.normal(0.0, 0.1, (len(s_fixes), 2)))
print(f"{len(fixes.points)} fixes over {truth.length:.1f} m")


def errors(
    path: Path2D | None, curvature: ArrayLike | None = None
) -> tuple[NDArray[np.float64], NDArray[np.float64]]:
    """Curvature error at every point of `path`: its curvature minus the true curvature where the
    point projects onto the true lane. Returns (path length along the truth, error)."""
    assert path is not None  # smoothing gives None when its solver fails
    k = path.curvature_np if curvature is None else np.asarray(curvature, dtype=np.float64)
    feet = [truth.path_length_from_point(p, 0.2) for p in path.points]
    found = np.array([f is not None for f in feet])
    s = np.array([f for f in feet if f is not None])
    return s, k[found] - true_curvature(s)


def rms(error: NDArray[np.float64]) -> float:
    return float(np.sqrt(np.nanmean(error**2)))


# %%
# Raw fixes: the curvature is noise
# ---------------------------------
# Straight from the fixes, the curvature is off by far more than the bends themselves: the
# spacing is uneven (the formula assumes an even one) and the noise is differentiated twice.

_, raw_error = errors(fixes)
print(f"raw fixes: RMS curvature error {rms(raw_error):.3f} 1/m (the bends: 0.025 and 0.040 1/m)")

# %%
# Even spacing, and which spacing
# -------------------------------
# Resampling gives an even spacing (linear, so that the new points stay on the fixes' polygon;
# the default ``drop_last=True`` keeps every step the same, which the curvature at the end needs).
# A wider spacing divides the noise by a larger step squared but resolves the bends less well:
# the error falls with the spacing until the step is a fair part of the bends.

spacings = [1.0, 2.0, 3.0, 4.0, 6.0, 8.0]


def resampled(spacing: float) -> Path2D:
    method = ResamplingMethod.by_sampling_distance(spacing)
    return fixes.resampled_path(method, InterpolationMethod.Linear)


# %%
# Smoothing before differentiating
# --------------------------------
# Smoothing the evenly spaced points takes the noise out of the positions themselves, so a fine
# spacing keeps its resolution. The elastic band
# (:meth:`~trackgeom.Path2D.smoothed_path_elastic_band`) finds the least bent path whose points
# move at most ``max_deviation`` along their normals: set it to about twice the noise, 0.2 m
# here. With ``OrthogonalBounds`` the points do not move along the path, so the spacing stays
# even. Chaikin's corner cutting (:meth:`~trackgeom.Path2D.smoothed_path_chaikin`) averages
# neighbours and halves the spacing with every pass.
#
# :meth:`~trackgeom.Path2D.compute_circle_fit_curvature` does not differentiate at all: it splits
# the path into runs that fit a circle within ``max_rmse`` (a little above the noise) and gives
# each point the curvature of its circle. That curvature is **unsigned** (1/r); the sign of the
# turn comes from the orientation, which changes in the direction of the turn.


def signed_circle_fit_curvature(path: Path2D, max_rmse: float = 0.15) -> NDArray[np.float64]:
    k = np.asarray(path.compute_circle_fit_curvature(max_rmse))
    turn = np.gradient(np.unwrap(path.orientation_np))
    return np.asarray(k * np.sign(turn), dtype=np.float64)


ways: dict[str, Callable[[Path2D], tuple[NDArray[np.float64], NDArray[np.float64]]]] = {
    "resampled only": lambda even: errors(even),
    "elastic band, 0.2 m": lambda even: errors(
        even.smoothed_path_elastic_band(0.2, ElasticBandMethod.OrthogonalBounds)
    ),
    "Chaikin, 2 passes": lambda even: errors(even.smoothed_path_chaikin(2)),
    "circle fits, 0.15 m": lambda even: errors(even, signed_circle_fit_curvature(even)),
}
table = {name: [rms(way(resampled(d))[1]) for d in spacings] for name, way in ways.items()}
print("RMS curvature error (1/m) by spacing:")
print(f"{'':>22}" + "".join(f"{d:>8g} m" for d in spacings))
for name, values in table.items():
    print(f"{name:>22}" + "".join(f"{v:10.4f}" for v in values))

# %%
# The errors side by side
# -----------------------
# Left: RMS error against the spacing for each way. Right: the curvature along the lane, at a
# spacing of 2 m, against the truth. The error left over at the best settings comes from the
# ends of the bends, where the true curvature jumps and every method spreads the jump over a few
# points.

fig, (left, right) = plt.subplots(
    1, 2, figsize=(12, 4.6), layout="constrained", gridspec_kw={"width_ratios": [1, 1.6]}
)
for name, values in table.items():
    left.plot(spacings, values, "o-", label=name)
left.set_yscale("log")
left.set_xlabel("spacing (m)")
left.set_ylabel("RMS curvature error (1/m)")
left.set_title("error against the truth")
left.legend(fontsize="small")
left.grid(alpha=0.3, which="both")

s_truth = np.linspace(0.0, ENDS[-1], 2000)
right.plot(s_truth, true_curvature(s_truth), color="black", linewidth=3, alpha=0.3, label="truth")
even_2m = resampled(2.0)
for name in ["resampled only", "elastic band, 0.2 m", "circle fits, 0.15 m"]:
    s, error = ways[name](even_2m)
    right.plot(s, error + true_curvature(s), linewidth=1.0, label=name)
right.set_ylim(-0.08, 0.06)
right.set_xlabel("path length (m)")
right.set_ylabel("curvature (1/m, + left)")
right.set_title("curvature along the lane, spacing 2 m")
right.legend(fontsize="small", loc="lower left", ncols=2)
right.grid(alpha=0.3)

# %%
# The smoothed lane, coloured by its curvature, shows both bends with their sides: red turns
# left, blue turns right.

band = even_2m.smoothed_path_elastic_band(0.2, ElasticBandMethod.OrthogonalBounds)
assert band is not None  # None would mean that the solver failed
fig, ax = plt.subplots(figsize=(8, 5), layout="constrained")
plot_path(band, ax=ax, color_by="curvature", label=None, markers=False, linewidth=3)
ax.set_title("elastic band at 2 m: curvature (1/m)")

# %%
# What to take away
# -----------------
# - Never read curvature off raw fixes: resample to an even spacing first.
# - Smooth the positions before differentiating: the elastic band with ``max_deviation`` of
#   about twice the noise gives the smallest errors at every spacing, and keeps a fine spacing
#   usable. Chaikin's passes make a fine spacing finer and help only at wide spacings.
# - Without smoothing, choose the spacing by the bends you care about: the error falls until the
#   step is a fair part of the bends (4 to 6 m here), and wider steps smear them.
# - Circle-fit curvature is robust without smoothing and gives constant values along arcs, but no
#   sign of its own: good for "what radius is this bend".

plt.show()

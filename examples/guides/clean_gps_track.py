"""
Cleaning a raw GPS track
========================

A receiver in a car logs one fix per second. What comes out is not a path you can compute with:
the car waits at a junction and the receiver repeats its last fix, two fixes arrive out of order,
and every fix is off by a metre or so. This guide takes such a track, step by step, to a clean,
evenly spaced, smooth path, and shows what each step changed:

1. drop repeated fixes,
2. repair the point order,
3. resample at an even spacing,
4. smooth within the noise.

The track is made here, so the true centre line is known and every step can be measured against
it. Coordinates are UTM-like metres (eastings near 500 km, northings near 5,400 km).
"""

# %%
# A raw track
# -----------
# The drive: 250 m east, a left bend of radius 60 m, then north. The car stops for 20 s at the
# start of the bend; the receiver repeats its fix while it stands, and twice it hands out two
# fixes in the wrong order. Fixes carry 0.8 m of noise (one standard deviation per coordinate).
# The time of each fix travels with the points as *associated values*.

import math
from typing import Any

import matplotlib.pyplot as plt
import numpy as np
from numpy.typing import NDArray

from trackgeom import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod
from trackgeom.plot import plot_overlay, plot_path, plot_point_order

rng = np.random.default_rng(42)
EAST, NORTH = 512_300.0, 5_403_800.0  # the origin of the drive, in metres


def centre_line(s: Any) -> tuple[NDArray[np.float64], NDArray[np.float64]]:
    """The true position after s metres of driving (arrays of eastings and northings)."""
    s = np.asarray(s, dtype=float)
    radius, straight = 60.0, 250.0
    angle = np.clip(s - straight, 0.0, radius * math.pi / 2) / radius
    beyond = np.maximum(s - straight - radius * math.pi / 2, 0.0)
    x = np.minimum(s, straight) + radius * np.sin(angle)
    y = radius * (1 - np.cos(angle)) + beyond
    return EAST + x, NORTH + y


# Distance driven at each second: 10 m/s, a stop of 20 s after 240 m, then 12 m/s.
speed = np.r_[np.full(24, 10.0), np.zeros(20), np.full(40, 12.0)]
driven = np.cumsum(speed)
t = np.arange(len(driven), dtype=float)
x, y = centre_line(driven)
x, y = x + rng.normal(0.0, 0.8, len(x)), y + rng.normal(0.0, 0.8, len(y))
# The receiver repeats its last fix while the car stands.
standing = np.flatnonzero(speed == 0.0)
x[standing], y[standing] = x[standing[0] - 1], y[standing[0] - 1]
# Two pairs of fixes arrive swapped.
for i in (10, 55):
    x[[i, i + 1]], y[[i, i + 1]], t[[i, i + 1]] = (
        x[[i + 1, i]],
        y[[i + 1, i]],
        t[[i + 1, i]],
    )

raw = Path2D(x=x, y=y)
time = raw.add_associated_values(t)

# %%
# Measuring against the truth
# ---------------------------
# Since the track is made here, each step can be measured: every point is projected onto the
# true centre line (:meth:`~trackgeom.Path2D.path_length_from_point` gives how far along it
# the point lies), which gives the distance to it and the true curvature there.

# The true centre line, for measuring: point 0 of it is where the car started.
truth = Path2D(points=np.c_[centre_line(np.arange(0.0, driven[-1] + 1.0, 0.5))])
print(f"the drive from the first fix to the last: {driven[-1] - driven[0]:.0f} m")


def true_curvature(s: NDArray[np.float64]) -> NDArray[np.float64]:
    """1/60 in the bend, 0 on the straights."""
    return np.where((s > 250.0) & (s < 250.0 + 30.0 * math.pi), 1 / 60, 0.0)


def report(name: str, path: Path2D) -> None:
    """Points, length, distance to the true centre line and curvature error (each point is
    projected onto the true centre line)."""
    feet = [truth.path_length_from_point(p, 0.5) for p in path.points]
    found = np.array([f is not None for f in feet])
    on = np.array([f for f in feet if f is not None])
    x_true, y_true = centre_line(on)
    pts = path.points_np[found]
    off = np.hypot(pts[:, 0] - x_true, pts[:, 1] - y_true)
    error = path.curvature_np[found] - true_curvature(on)
    rms = np.sqrt(np.nanmean(error**2))
    print(
        f"{name:>9}: {len(path.points):3d} points, {path.length:5.1f} m long, "
        f"{off.mean():.2f} m off, curvature error {rms:.4f} 1/m"
    )


print("RMS curvature error; distance: mean of each point's distance to the centre line")
report("raw", raw)

# %%
# Step 1: drop repeated fixes
# ---------------------------
# A standing car repeats its fix. Repeated points add nothing to the path, but they get in the
# way of everything that looks at directions: tangents and curvature are NaN inside a run of
# repeats, and a zero-length segment has the heading 0 (east) whatever the car's heading, so a
# stop of a car heading west would look like a turn-back to point order detection.
# :attr:`~trackgeom.Path2D.path_length_per_point` finds them: a point that adds (next to)
# nothing to the length. The first fix of each run stays, and the times stay with their fixes.

s = raw.path_length_per_point_np
keep = np.r_[True, np.diff(s) > 0.05]
print(
    "repeated fixes:",
    int((~keep).sum()),
    "; NaN curvature values:",
    int(np.isnan(raw.curvature_np).sum()),
)
times = raw.associated_value_np(time)
assert times is not None  # None only for a handle the path does not have
distinct = Path2D(points=raw.points_np[keep])
distinct.add_associated_values(times[keep])  # handle 0 again: `time`
print(
    "NaN curvature values after dropping them:", int(np.isnan(distinct.curvature_np).sum())
)
report("distinct", distinct)

# %%
# Step 2: repair the point order
# ------------------------------
# A fix that arrives too early or too late makes the path step back and go on: the path turns
# by nearly 180 degrees at it. :meth:`~trackgeom.Path2D.repair_corrupted_point_order` removes
# such points until no turn of ``sus_angle`` (2.8 rad, about 160 degrees) or more is left; the
# time values of removed fixes go with them. The picture shows both glitches.

print("flagged:", distinct.detect_corrupted_point_order())
repaired = distinct.repair_corrupted_point_order()
repaired_times = repaired.associated_value_np(time)
assert repaired_times is not None
print(
    f"removed {len(distinct.points) - len(repaired.points)} fixes; times still rising:",
    bool(np.all(np.diff(repaired_times) > 0)),
)
report("repaired", repaired)

fig, axes = plt.subplots(1, 2, figsize=(10, 4), layout="constrained")
for ax, (first, last) in zip(axes, [(6, 16), (31, 41)]):
    window = Path2D(points=distinct.points[first:last])
    plot_point_order(window, ax=ax)
    ax.set_title(f"fixes {first} to {last - 1}")
    ax.ticklabel_format(useOffset=False, style="plain")
    ax.tick_params(axis="x", labelrotation=30)

# %%
# Step 3: resample at an even spacing
# -----------------------------------
# The fixes now lie 10 to 12 m apart, with the stop leaving a gap in time but not in space.
# Curvature and smoothing both work per point, so give the path an even spacing first:
# :meth:`~trackgeom.Path2D.resampled_path` by sampling distance, linear, so that no new wiggles
# appear between fixes. The time is interpolated at the new points.

every_2m = ResamplingMethod.by_sampling_distance(2.0)  # drop_last=True: every step is 2 m
even = repaired.resampled_path(every_2m, InterpolationMethod.Linear)
steps = np.diff(even.path_length_per_point_np)
print(
    f"steps in straight lines: {steps.min():.3f} to {steps.max():.3f} m (they cut the corners)"
)
report("resampled", even)

# %%
# Step 4: smooth within the noise
# -------------------------------
# The fixes scatter by about 0.8 m, so any path that stays within about 1 m of them is as good
# an answer as the fixes themselves, and the straightest of those is the best guess of where the
# car drove. That is what the elastic band finds:
# :meth:`~trackgeom.Path2D.smoothed_path_elastic_band` lets each interior point move by at most
# ``max_deviation`` along the path's normal and minimises the bending. It returns ``None`` if the
# solver fails; smoothing drops associated values, so the time comes from the resampled path
# (same points, same order).

band = even.smoothed_path_elastic_band(1.2, ElasticBandMethod.OrthogonalBounds)
assert band is not None
even_times = even.associated_value_np(time)
assert even_times is not None
band.add_associated_values(even_times)
report("smoothed", band)

fig, ax = plt.subplots(figsize=(8, 6.5), layout="constrained")
plot_overlay(
    raw,
    even,
    band,
    ax=ax,
    label="raw fixes",
    labels=["resampled every 2 m", "elastic band"],
    markers=False,
)
ax.plot(
    *centre_line(np.linspace(0, driven[-1], 400)),
    color="black",
    linestyle=":",
    linewidth=1,
    label="true centre line",
)
ax.legend(loc="upper left")
ax.ticklabel_format(useOffset=False, style="plain")
inset = ax.inset_axes((0.42, 0.08, 0.55, 0.5))
inset.set_aspect("equal", adjustable="box")  # the zoom window below decides the limits
plot_overlay(raw, even, band, ax=inset, markers=False, legend=False)
inset.plot(
    *centre_line(np.linspace(0, driven[-1], 400)), color="black", linestyle=":", linewidth=1
)
inset.set_xlim(EAST + 250, EAST + 290)
inset.set_ylim(NORTH - 3, NORTH + 21)
inset.set_xticks([])
inset.set_yticks([])
ax.indicate_inset_zoom(inset, edgecolor="0.4")
ax.set_title("raw fixes, resampled, smoothed")

# %%
# What each step changed
# ----------------------
# The printed lines above measure each step against the true centre line. The two misplaced
# fixes made the track 40 m too long; after the repair the length is within 2 m of the true
# 710 m. Resampling alone made the curvature worse: linear interpolation leaves a kink at every
# fix, and curvature turns each kink into a spike. The elastic band takes the kinks out (the
# error falls to a fifth) and moves the path a little closer to where the car drove. The
# pictures show the bend of radius 60 m (1/60 = 0.017 1/m) appear. The colour
# scale of :func:`~trackgeom.plot.plot_path` ignores the few extreme values, so the bend shows
# even next to the spikes of the raw track.

fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4.5), layout="constrained")
plot_path(repaired, ax=left, color_by="curvature", label=None)
left.set_title("repaired fixes, by curvature")
plot_path(band, ax=right, color_by="curvature", label=None, vmin=-0.03, vmax=0.03)
right.set_title("smoothed, by curvature (1/m)")
for ax in (left, right):
    ax.ticklabel_format(useOffset=False, style="plain")
    ax.tick_params(axis="x", labelrotation=30)

# %%
# The same steps apply to any recorded track; the choices that depend on the data are the
# threshold for "repeated" (well below the distance driven between two fixes), the spacing
# (a few times smaller than the smallest bend radius you care about) and ``max_deviation``
# (about the receiver's noise). :doc:`curvature_from_noisy_fixes` measures how these choices
# change the curvature.

plt.show()

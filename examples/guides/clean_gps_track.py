"""
From raw GPS fixes to a clean, smooth track
===========================================

A car drives one lap of a closed course (straights, clothoids and arcs) and stops for 20 s on the
way; a 10 Hz receiver records it in longitude and latitude with 0.1 m of noise. The recording is
raw, as a receiver or a feed delivers it: the second half of the lap was stored first, 3 % of the
fixes were sent twice, and eight fixes jumped 30 to 80 m away. This guide takes it, step by step,
to a clean track, its curvature against path length, and a smooth line, and shows what each step
changed:

1. :func:`trackgeom.geo.from_lonlat`: degrees to metres, in a local transverse Mercator frame;
2. :func:`trackgeom.clean.clean_track`: time order, repeats and jumps dropped, the speed at every
   fix, and the stop;
3. :func:`trackgeom.loops.curvature_along_loop`: curvature against path length on the uneven
   fixes, across the start line;
4. :func:`trackgeom.loops.resampled_loop` and :func:`~trackgeom.loops.smoothed_loop_chaikin`: an
   evenly spaced loop, smoothed all the way round, with no seam at the start line;
5. :func:`trackgeom.loops.smoothed_loop_elastic_band`: the straightest line within the noise of
   the fixes, all the way round, and its curvature;

and :meth:`LocalFrame.to_lonlat <trackgeom.geo.LocalFrame.to_lonlat>` takes the result back to
degrees. The course is made here, so every step is measured against the truth.
"""

# %%
# The course and the recording
# ----------------------------
# The course is two halves of a straight of 120 m, a clothoid of 40 m, an arc of 80 m and a
# clothoid of 40 m, each half turning by 180 degrees: 560 m round, curvature up to 0.026 1/m
# (a radius of 38 m).

from typing import Any

import matplotlib.pyplot as plt
import numpy as np
import numpy.typing as npt

from trackgeom import ElasticBandMethod, InterpolationMethod, ResamplingMethod
from trackgeom.clean import clean_track, drop_repeated_points
from trackgeom.curvature import curvature_along
from trackgeom.geo import LocalFrame, from_lonlat
from trackgeom.loops import (
    curvature_along_loop,
    resampled_loop,
    smoothed_loop_chaikin,
    smoothed_loop_elastic_band,
)
from trackgeom.plot import plot_path

# sphinx_gallery_thumbnail_number = 5

Array = npt.NDArray[Any]


def course(step: float = 0.01) -> tuple[Array, Array, Array, Array]:
    """Path length, x, y and curvature of the closed course, every `step` metres."""
    kappa_arc = np.pi / (40.0 + 80.0)  # the two clothoids turn as much as 40 m of arc
    half = [
        (120.0, 0.0, 0.0),
        (40.0, 0.0, kappa_arc),
        (80.0, kappa_arc, kappa_arc),
        (40.0, kappa_arc, 0.0),
    ]
    kappa = np.concatenate(
        [
            np.linspace(k0, k1, int(round(length / step)), endpoint=False)
            for length, k0, k1 in half * 2
        ]
    )
    s = np.arange(len(kappa) + 1) * step
    kappa = np.append(kappa, kappa[0])
    heading = np.concatenate([[0.0], np.cumsum((kappa[1:] + kappa[:-1]) / 2 * step)])
    x = np.concatenate([[0.0], np.cumsum((np.cos(heading[1:]) + np.cos(heading[:-1])) / 2 * step)])
    y = np.concatenate([[0.0], np.cumsum((np.sin(heading[1:]) + np.sin(heading[:-1])) / 2 * step)])
    return s, x, y, kappa


rng = np.random.default_rng(1)
s_true, x_true, y_true, kappa_true = course()
lap = float(s_true[-1])

# %%
# The car drives at 6 to 14 m/s and stands still from 20 s to 40 s; the receiver gives a fix
# every 0.1 s, and repeats the same fix while the car stands. The recording is made in metres and
# put into degrees with a :class:`~trackgeom.geo.LocalFrame` somewhere in the Rhine valley.

dt = 0.1
clock = np.arange(0.0, 200.0, dt)
speed_true = np.where(np.abs(clock - 30.0) < 10.0, 0.0, 10.0 + 4.0 * np.sin(clock / 5.0))
s_fix = np.cumsum(speed_true * dt)
s_fix = s_fix[s_fix < lap - 0.5]
times = clock[: len(s_fix)]
truth_xy = np.c_[np.interp(s_fix, s_true, x_true), np.interp(s_fix, s_true, y_true)]
recorded = truth_xy + rng.normal(0.0, 0.1, truth_xy.shape)
standing = speed_true[: len(s_fix)] == 0.0
recorded[standing] = recorded[np.argmax(standing)]  # the same fix, again and again
jumps = rng.choice(np.arange(50, len(s_fix) - 50), 8, replace=False)
recorded[jumps] += rng.uniform(30.0, 80.0, (8, 1)) * np.c_[np.cos(jumps), np.sin(jumps)]
twice = np.sort(rng.choice(len(s_fix), len(s_fix) * 3 // 100, replace=False))
order = np.r_[np.arange(len(s_fix) // 2, len(s_fix)), np.arange(len(s_fix) // 2)]  # in two parts
order = np.insert(order, np.searchsorted(order, twice) % len(order), twice)
lonlat = LocalFrame(8.5658, 49.3278).to_lonlat(recorded[order])
raw_lon, raw_lat, raw_times = lonlat[:, 0], lonlat[:, 1], times[order]
print(f"{len(raw_lon)} raw fixes over {raw_times.max():.0f} s; the lap: {lap:.0f} m")

fig, ax = plt.subplots(figsize=(8, 3.6), layout="constrained")
ax.plot(raw_lon, raw_lat, ".", ms=2, color="0.4")
ax.set_aspect(1.0 / np.cos(np.radians(49.33)))
ax.ticklabel_format(useOffset=False)
ax.set_xlabel("longitude (°)")
ax.set_ylabel("latitude (°)")
ax.set_title("the raw fixes in degrees: a lap, and the jumps beside it")

# %%
# 1. Degrees to metres
# --------------------
# Everything in trackgeom is measured in the unit of the coordinates, and a degree of latitude
# is 111 km, so the first step is a projection. :func:`~trackgeom.geo.from_lonlat` projects into
# a transverse Mercator frame centred on the track (or on the ``origin`` you give), where lengths
# are true to 10\ :sup:`-6` within 10 km of the centre; Web Mercator, the map tiles'
# projection, would make this lap 53 % too long at 49° north. The functions of the other modules
# warn with :class:`~trackgeom.geo.DegreesWarning` when they are handed degrees.
#
# The fixes were put into degrees from known metres, so the metres that come back can be
# checked; keep the frame to take results back to degrees at the end.

fixes, frame = from_lonlat(raw_lon, raw_lat, origin=(8.5658, 49.3278))
back = np.abs(fixes.points_np - recorded[order]).max()
print(f"from_lonlat: the recorded metres back to within {back * 1e9:.1f} nm")

# %%
# 2. Clean
# --------
# :func:`~trackgeom.clean.clean_track` puts the fixes in time order (stably), drops fixes with a
# time stamp or a position that repeats the last kept fix, and drops fixes that would need more
# than ``max_speed`` from the last kept one: a car does not do 25 m/s here, so every jump goes.
# It gives the speed at every kept fix from its neighbours and, with ``stop_speed``, the stops.
# The time stamps travel with the kept fixes as an associated value.

track = clean_track(fixes, raw_times, max_speed=25.0, stop_speed=1.0, min_stop_duration=5.0)
cleaned = track.path
kept_jumps = int(np.isin(order[track.kept], jumps).sum())
in_order = bool(np.all(np.diff(track.times) > 0))
print(
    f"clean_track: {len(track.kept)} of {len(raw_lon)} fixes kept, "
    f"in time order: {in_order}; "
    f"jumps kept: {kept_jumps} of 8"
)
for first, last in track.stops:
    first_s, last_s = track.times[first], track.times[last]
    print(f"a stop from {first_s:.1f} s to {last_s:.1f} s (the truth: 20 s to 40 s)")

# %%
# The receiver repeated its fix while the car stood, so the stop is one kept fix at its start and
# the next one after it; the speed at both is the distance to their neighbours over the 20 s
# between them, well below ``stop_speed``.

fig, ax = plt.subplots(figsize=(8, 3.6), layout="constrained")
ax.plot(
    track.times,
    track.speed,
    lw=0.8,
    color="C0",
    alpha=0.8,
    label="track.speed: from the neighbouring fixes",
)
ax.plot(clock[: len(s_fix)], speed_true[: len(s_fix)], color="k", lw=1, label="true speed")
for first, last in track.stops:
    ax.axvspan(
        track.times[first],
        track.times[last],
        color="C1",
        alpha=0.25,
        label="track.stops",
    )
ax.set_xlabel("time (s)")
ax.set_ylabel("speed (m/s)")
ax.legend(loc="lower left", fontsize=9)
ax.set_title("the speed at every kept fix, and the stop")

# %%
# Without the time stamps, all that is left is the geometry:
# :func:`~trackgeom.clean.drop_repeated_points` drops the repeats, and
# :meth:`Path2D.repair_corrupted_point_order <trackgeom.Path2D.repair_corrupted_point_order>`
# drops fixes where the path turns back on itself. That mends a few fixes out of place, not a
# recording stored in two parts: the path stays about twice as long as the lap. Use the time
# stamps whenever the fixes have them.

thinned, _ = drop_repeated_points(fixes, 0.05)
repaired = thinned.repair_corrupted_point_order()
print(
    f"without time stamps: {len(repaired.points)} fixes kept, "
    f"a path of {repaired.length:.0f} m; "
    f"with them: {len(track.kept)} fixes, {cleaned.length:.0f} m"
)

# %%
# 3. Curvature against path length
# --------------------------------
# The kept fixes lie 0.6 to 1.4 m apart, and their noise is 10 cm. The
# :attr:`~trackgeom.Path2D.curvature` property differentiates over the point index, which needs
# evenly spaced points, and turns the noise into curvature errors three times the largest
# curvature of the course. :func:`~trackgeom.loops.curvature_along_loop` fits the fixes over
# ``scale`` metres of path length around each one, so the spacing does not matter, and takes the
# fixes across the start line as neighbours (the lap is a loop: it has no ends). Choose the scale
# a few times the noise's reach; 20 m here. :func:`~trackgeom.curvature.curvature_along`, the
# same fit on an open path, has only one side at the first and last fixes.

kappa = curvature_along_loop(cleaned, 20.0)
kappa_open = curvature_along(cleaned, 20.0)
s_clean = cleaned.path_length_per_point_np
kappa_at_fix = np.interp(s_fix[order[track.kept]], s_true, kappa_true)
rms_ours = float(np.sqrt(np.mean((kappa - kappa_at_fix) ** 2)))
rms_index = float(np.sqrt(np.nanmean((cleaned.curvature_np - kappa_at_fix) ** 2)))
print(
    f"RMS curvature error: curvature_along_loop {rms_ours:.4f} 1/m, "
    f"Path2D.curvature {rms_index:.3f} 1/m"
)
start_line = np.minimum(s_clean, s_clean[-1] - s_clean) < 20.0
for name, values in (("curvature_along_loop", kappa), ("curvature_along", kappa_open)):
    rms_start = np.sqrt(np.mean((values - kappa_at_fix)[start_line] ** 2))
    print(f"within 20 m of the start line, {name}: RMS error {rms_start:.4f} 1/m")

fig, ax = plt.subplots(figsize=(8, 4), layout="constrained")
ax.plot(
    s_clean,
    cleaned.curvature_np,
    ".",
    ms=1.5,
    color="0.7",
    label=f"Path2D.curvature: RMS error {rms_index:.3f}",
)
ax.plot(s_true, kappa_true, color="0.3", lw=4, alpha=0.5, label="true")
ax.plot(
    s_clean,
    kappa_open,
    color="C1",
    lw=1,
    ls="--",
    label="curvature_along(scale=20): the ends one-sided",
)
ax.plot(
    s_clean,
    kappa,
    color="C0",
    label=f"curvature_along_loop(scale=20): RMS error {rms_ours:.4f}",
)
ax.set_ylim(-0.03, 0.05)
ax.set_xlabel("path length from the first kept fix (m)")
ax.set_ylabel("curvature (1/m, + left)")
ax.legend(loc="upper right", fontsize=9)
ax.set_title("curvature against path length")

# %%
# 4. A smooth loop
# ----------------
# For a line to keep (a reference line, a map), resample the loop evenly and smooth it.
# :func:`~trackgeom.loops.resampled_loop` spaces the points evenly all the way round, across the
# start line, without repeating the first point; :func:`~trackgeom.loops.smoothed_loop_chaikin`
# cuts every corner, the one at the start line included. The open operations of ``Path2D`` keep
# the first and last points where they are, and so leave a kink where the lap closes.


def distance_to_course(points: Array) -> Array:
    """Distance from each point to the true course: the nearest of its points every
    0.5 m, then onto the segments on either side of that one."""
    coarse = np.c_[x_true, y_true][::50]
    nearest = np.array([int(np.argmin(np.hypot(*(coarse - p).T))) for p in points])
    best = np.full(len(points), np.inf)
    for side in (-1, 0):
        a = coarse[(nearest + side) % len(coarse)]
        b = coarse[(nearest + side + 1) % len(coarse)]
        u = np.clip(
            np.einsum("ij,ij->i", points - a, b - a) / np.einsum("ij,ij->i", b - a, b - a),
            0.0,
            1.0,
        )
        best = np.minimum(best, np.hypot(*(points - a - u[:, None] * (b - a)).T))
    return best


even = resampled_loop(
    cleaned,
    ResamplingMethod.by_number_points(int(lap / 2.0)),
    InterpolationMethod.Linear,
)
loop = smoothed_loop_chaikin(even, 3)
loop_xy = loop.points_np
deviation = distance_to_course(loop_xy)
noise = float(np.sqrt(np.mean(distance_to_course(cleaned.points_np) ** 2)))
# Within 20 m of the start line, and elsewhere.
s_loop = loop.path_length_per_point_np
near_seam = np.minimum(s_loop, loop.length - s_loop) < 20.0
print(
    f"the fixes: {noise * 100:.1f} cm RMS off the course; "
    f"the smooth loop ({len(loop_xy)} points): "
    f"{np.sqrt(np.mean(deviation**2)) * 100:.1f} cm RMS"
)
print(
    "largest distance to the course: "
    f"{deviation[near_seam].max() * 100:.1f} cm within 20 m of the start line, "
    f"{deviation[~near_seam].max() * 100:.1f} cm elsewhere"
)


def largest_turn(points: Array) -> tuple[float, float]:
    """The largest change of heading (degrees) between consecutive segments of a closed
    loop: at the seam (where the last point joins the first), and elsewhere."""
    step = np.diff(np.vstack([points, points[:2]]), axis=0)
    heading = np.arctan2(step[:, 1], step[:, 0])
    turn = np.degrees(np.abs((np.diff(heading) + np.pi) % (2 * np.pi) - np.pi))
    return float(turn[-2:].max()), float(turn[:-2].max())


open_loop = cleaned.resampled_path(
    ResamplingMethod.by_number_points(int(lap / 2.0))
).smoothed_path_chaikin(3)
for name, points in (
    ("the loop functions", loop_xy),
    ("Path2D's open operations", open_loop.points_np),
):
    at_seam, elsewhere = largest_turn(points)
    print(f"{name}: largest turn {at_seam:.1f}° where the lap closes, {elsewhere:.1f}° elsewhere")

fig, (whole, close) = plt.subplots(
    2, 1, figsize=(9, 6.5), layout="constrained", height_ratios=[2, 1]
)
for ax in (whole, close):
    ax.plot(x_true, y_true, color="0.6", lw=4, alpha=0.5, label="true course")
    ax.plot(*cleaned.points_np.T, ".", ms=3, color="C0", label="clean fixes")
    ax.plot(
        *np.vstack([loop_xy, loop_xy[:1]]).T,
        lw=1.2,
        color="C3",
        label="smoothed_loop_chaikin",
    )
whole.set_aspect("equal")
close.set_xlim(30.0, 60.0)
close.set_ylim(-0.4, 0.4)
close.set_xlabel("x (m, east)")
close.set_ylabel("y (m)")
close.set_title("close up: 30 m of the first straight, y stretched")
whole.legend(loc="center", fontsize=9)
whole.set_xlabel("x (m, east)")
whole.set_ylabel("y (m, north)")
whole.set_title("the smooth loop")

# %%
# 5. The straightest line within the noise: the elastic band
# -----------------------------------------------------------
# The fixes scatter by about 10 cm, so any line that stays within about 20 cm of them is as good
# an answer as the fixes themselves, and the straightest of those is the best guess of where the
# car drove. That is what :func:`~trackgeom.loops.smoothed_loop_elastic_band` finds: each point
# may move by at most ``max_deviation`` along the path's normal, and the bending is least. Give it
# evenly spaced points (the bending is measured per point). Unlike the band of ``Path2D``, which
# is for open paths and holds its first and last points where they are, the loop's band bends
# the start line like any other place: every point may move.
#
# On evenly spaced points, the :attr:`~trackgeom.Path2D.curvature` property is right again: the
# band's curvature is as good as that of ``curvature_along_loop`` above.

band = smoothed_loop_elastic_band(even, 0.2, ElasticBandMethod.OrthogonalBounds)
# None only when the solver fails: trackgeom.explain.elastic_band says why.
assert band is not None
band_off = distance_to_course(band.points_np)
s_band = band.path_length_per_point_np
kappa_band_true = np.interp(s_band * lap / band.length, s_true, kappa_true)
rms_band = float(np.sqrt(np.mean((band.curvature_np - kappa_band_true) ** 2)))
print(
    f"the band ({len(band.points)} points, max_deviation 0.2 m): "
    f"{np.sqrt(np.mean(band_off**2)) * 100:.1f} cm RMS off the course"
)
print(f"Path2D.curvature of the band: RMS error {rms_band:.4f} 1/m")

fig, (ax, curve) = plt.subplots(2, 1, figsize=(9, 8), layout="constrained")
plot_path(band, ax=ax, color_by="curvature", label=None, markers=False, linewidth=3)
ax.set_xlabel("x (m, east)")
ax.set_ylabel("y (m, north)")
ax.set_title("the band, coloured by its curvature (1/m)")
curve.plot(s_true, kappa_true, color="0.3", lw=4, alpha=0.5, label="true")
curve.plot(
    s_band,
    band.curvature_np,
    color="C0",
    lw=1.2,
    label=f"the band's curvature: RMS error {rms_band:.4f}",
)
curve.set_xlabel("path length (m)")
curve.set_ylabel("curvature (1/m, + left)")
curve.legend(loc="center", fontsize=9)
curve.set_title("curvature of the band against path length")

# %%
# 6. Back to degrees
# ------------------
# :meth:`LocalFrame.to_lonlat <trackgeom.geo.LocalFrame.to_lonlat>` takes the loop back to
# longitude and latitude, for a map or a file.

loop_lonlat = frame.to_lonlat(loop)
lon0, lat0 = loop_lonlat[0]
print(f"the smooth loop in degrees: {len(loop_lonlat)} points from ({lon0:.7f}, {lat0:.7f})")

# %%
# What each step costs
# --------------------
# :doc:`../benchmarks` times each step against the library you would call instead, on CPython:
#
# - ``from_lonlat``: 0.25 s per 10\ :sup:`6` fixes, where pyproj takes 0.15 s (and needs PROJ);
# - ``clean_track``: 10 ms per 10\ :sup:`5` fixes, about 550 times less than movingpandas' speed
#   computation alone;
# - ``curvature_along``: 0.3 s per 10\ :sup:`6` points, where SciPy's smoothing spline needs
#   about a millisecond per point and the Savitzky-Golay filter needs even spacing.
#
# The choices that depend on the data: ``max_speed`` above anything the vehicle does but below
# the jumps; the curvature's ``scale`` a few times the reach of the noise; the spacing of the
# resampled line a few times smaller than the smallest bend radius you care about; and
# ``max_deviation`` about twice the noise. :doc:`curvature_from_noisy_fixes` measures how these
# choices change the curvature, and the API pages of :mod:`trackgeom.geo`,
# :mod:`trackgeom.clean` and :mod:`trackgeom.loops` have every argument, result and refusal.

plt.show()

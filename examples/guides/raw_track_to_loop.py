"""From raw lon/lat fixes to a smooth loop and its curvature
=========================================================

From raw time-stamped longitude/latitude fixes to a clean, smooth loop and its curvature.

A car drives one lap of a closed course (straights, clothoids, arcs) and stops for 20 s on the
way; a 10 Hz receiver records it in longitude and latitude with 0.1 m of noise. The recording is
raw: the second half of the lap was stored first, 3 % of the fixes are sent twice, and eight
fixes jump 30 to 80 m away. The course is known exactly, so every step is measured against the
truth; the numbers are in the picture's titles.

1. ``trackgeom.geo.from_lonlat``: degrees to metres in a local transverse Mercator frame;
2. ``trackgeom.clean.clean_track``: time order, repeats and jumps dropped, speed and stops;
3. ``trackgeom.loops.curvature_along_loop``: curvature against path length on the uneven fixes,
   across the start line;
4. ``trackgeom.loops``: an evenly spaced loop, then Chaikin's corner cutting all the way round,
   with no seam at the start line.

    python raw_track_to_loop.py [picture.png]
"""

import sys
from typing import Any, Tuple

import matplotlib.pyplot as plt
import numpy as np
import numpy.typing as npt

from trackgeom import InterpolationMethod, ResamplingMethod
from trackgeom.clean import clean_track
from trackgeom.geo import LocalFrame, from_lonlat
from trackgeom.loops import curvature_along_loop, resampled_loop, smoothed_loop_chaikin

Array = npt.NDArray[Any]


def course(step: float = 0.01) -> Tuple[Array, Array, Array, Array]:
    """Path length, x, y and curvature of a closed course, every `step` metres: two halves of
    straight 120 m, clothoid 40 m, arc 80 m, clothoid 40 m, each half turning by pi."""
    kappa_arc = np.pi / (40.0 + 80.0)  # the two clothoids turn as much as 40 m of arc
    half = [(120.0, 0.0, 0.0), (40.0, 0.0, kappa_arc), (80.0, kappa_arc, kappa_arc), (40.0, kappa_arc, 0.0)]
    kappa = np.concatenate([np.linspace(k0, k1, int(round(length / step)), endpoint=False)
                            for length, k0, k1 in half * 2])
    s = np.arange(len(kappa) + 1) * step
    kappa = np.append(kappa, kappa[0])
    heading = np.concatenate([[0.0], np.cumsum((kappa[1:] + kappa[:-1]) / 2 * step)])
    x = np.concatenate([[0.0], np.cumsum((np.cos(heading[1:]) + np.cos(heading[:-1])) / 2 * step)])
    y = np.concatenate([[0.0], np.cumsum((np.sin(heading[1:]) + np.sin(heading[:-1])) / 2 * step)])
    return s, x, y, kappa


rng = np.random.default_rng(1)
s_true, x_true, y_true, kappa_true = course()
lap = float(s_true[-1])

# --- the recording: 10 Hz, 6 to 14 m/s, a 20 s stop after 20 s --------------------------------
dt = 0.1
clock = np.arange(0.0, 200.0, dt)
speed_true = np.where(np.abs(clock - 30.0) < 10.0, 0.0, 10.0 + 4.0 * np.sin(clock / 5.0))
s_fix = np.cumsum(speed_true * dt)
s_fix = s_fix[s_fix < lap - 0.5]
times = clock[: len(s_fix)]
truth_xy = np.c_[np.interp(s_fix, s_true, x_true), np.interp(s_fix, s_true, y_true)]
recorded = truth_xy + rng.normal(0.0, 0.1, truth_xy.shape)
recorded[speed_true[: len(s_fix)] == 0.0] = recorded[np.argmax(speed_true[: len(s_fix)] == 0.0)]  # standing still
jumps = rng.choice(np.arange(50, len(s_fix) - 50), 8, replace=False)
recorded[jumps] += rng.uniform(30.0, 80.0, (8, 1)) * np.c_[np.cos(jumps), np.sin(jumps)]
twice = np.sort(rng.choice(len(s_fix), len(s_fix) * 3 // 100, replace=False))
order = np.r_[np.arange(len(s_fix) // 2, len(s_fix)), np.arange(len(s_fix) // 2)]  # two parts
order = np.insert(order, np.searchsorted(order, twice) % len(order), twice)
origin = LocalFrame(8.5658, 49.3278)  # somewhere in the Rhine valley
lonlat = origin.to_lonlat(recorded[order])
raw_lon, raw_lat, raw_times = lonlat[:, 0], lonlat[:, 1], times[order]

# --- 1. degrees to metres ------------------------------------------------------------------
fixes, frame = from_lonlat(raw_lon, raw_lat, origin=origin.origin)
projection_error = float(np.abs(fixes.points_np - recorded[order]).max())

# --- 2. clean -------------------------------------------------------------------------------
track = clean_track(fixes, raw_times, max_speed=25.0, stop_speed=1.0, min_stop_duration=5.0)
kept_jumps = int(np.isin(order[track.kept], jumps).sum())
stop_first, stop_last = track.stops[0] if track.stops else (0, 0)
stop_seconds = float(track.times[stop_last] - track.times[stop_first])

# --- 3. curvature against path length --------------------------------------------------------
cleaned = track.path
kappa = curvature_along_loop(cleaned, 20.0)  # the lap is a loop: no ends
s_clean = cleaned.path_length_per_point_np
kappa_at_fix = np.interp(s_fix[order[track.kept]], s_true, kappa_true)
rms_ours = float(np.sqrt(np.mean((kappa - kappa_at_fix) ** 2)))
rms_index = float(np.sqrt(np.nanmean((cleaned.curvature_np - kappa_at_fix) ** 2)))

# --- 4. a smooth loop --------------------------------------------------------------------------
even = resampled_loop(cleaned, ResamplingMethod.by_number_points(int(lap / 2.0)), InterpolationMethod.Linear)
loop = smoothed_loop_chaikin(even, 3)
loop_xy = loop.points_np


def distance_to_course(points: Array) -> Array:
    """Distance from each point to the true course: nearest of its points every 0.5 m, then onto
    the segments on either side of it."""
    coarse = np.c_[x_true, y_true][::50]
    nearest = np.array([int(np.argmin(np.hypot(*(coarse - p).T))) for p in points])
    best = np.full(len(points), np.inf)
    for side in (-1, 0):
        a = coarse[(nearest + side) % len(coarse)]
        b = coarse[(nearest + side + 1) % len(coarse)]
        u = np.clip(np.einsum("ij,ij->i", points - a, b - a) / np.einsum("ij,ij->i", b - a, b - a), 0.0, 1.0)
        best = np.minimum(best, np.hypot(*(points - a - u[:, None] * (b - a)).T))
    return best


deviation = distance_to_course(loop_xy)
noise = float(np.sqrt(np.mean(distance_to_course(cleaned.points_np) ** 2)))
# Within 20 m of the start line, and elsewhere.
near_seam = np.minimum(loop.path_length_per_point_np, loop.length - loop.path_length_per_point_np) < 20.0
seam, elsewhere = deviation[near_seam].max(), deviation[~near_seam].max()

# --- the picture -----------------------------------------------------------------------------
fig, axes = plt.subplots(2, 2, figsize=(12, 9), layout="constrained")
ax = axes[0, 0]
ax.plot(raw_lon, raw_lat, ".", ms=2, color="0.5")
ax.set_aspect(1.0 / np.cos(np.radians(49.33)))
ax.set_title(f"1. raw: {len(raw_lon)} fixes in degrees; from_lonlat error {projection_error * 1e3:.1e} mm")
ax.set_xlabel("longitude (°)")
ax.set_ylabel("latitude (°)")
ax = axes[0, 1]
ax.plot(x_true, y_true, color="0.6", lw=4, label="true course")
ax.plot(*cleaned.points_np.T, ".", ms=2, label=f"clean_track: {len(track.kept)} fixes kept, {noise * 100:.1f} cm RMS off")
ax.plot(*np.vstack([loop_xy, loop_xy[:1]]).T, lw=1.2, color="C3",
        label=f"smooth loop: {len(loop_xy)} points, {np.sqrt(np.mean(deviation ** 2)) * 100:.1f} cm RMS off")
ax.plot(*loop_xy[0], "k^", ms=9, label=f"within 20 m of the start line: {seam * 100:.1f} cm off at most "
                                       f"(elsewhere {elsewhere * 100:.1f} cm)")
ax.set_aspect("equal")
ax.legend(loc="center", fontsize=9)
ax.set_title(f"2. + 4. {kept_jumps} of 8 jumps kept; stop found: {stop_seconds:.1f} s (true 20 s)")
ax = axes[1, 0]
ax.plot(s_true, kappa_true, color="0.3", lw=3, label="true")
ax.plot(s_clean, cleaned.curvature_np, ".", ms=1.5, color="0.7", label=f"Path2D.curvature (over the index): RMS {rms_index:.3f}")
ax.plot(s_clean, kappa, color="C0", label=f"curvature_along_loop(scale=20 m): RMS {rms_ours:.4f}")
ax.set_ylim(-0.05, 0.06)
ax.set_xlabel("path length (m)")
ax.set_ylabel("curvature (1/m)")
ax.legend(loc="lower right", fontsize=9)
ax.set_title("3. curvature against path length")
ax = axes[1, 1]
ax.plot(track.times, track.speed, lw=1)
for first, last in track.stops:
    ax.axvspan(track.times[first], track.times[last], color="C1", alpha=0.3, label="stop found")
ax.plot(clock[: len(s_fix)], speed_true[: len(s_fix)], color="0.3", lw=0.8, label="true")
ax.set_xlabel("time (s)")
ax.set_ylabel("speed (m/s)")
ax.legend(loc="lower right")
ax.set_title("2. speed from the neighbouring fixes, and the stop")

if __name__ == "__main__":
    if len(sys.argv) > 1:
        fig.savefig(sys.argv[1], dpi=80)
    else:
        plt.show()

"""
Locating a GPS trace along a lane map
=====================================

A vehicle drives a route through a town and back, and its receiver logs a fix every second. The
questions are the first ones every user of a lane map asks: *where along the route* is each fix
(its station s), *how far to the left or right* of the lane centre (its signed offset d), what
the map says there (the speed limit), and where the vehicle was on the lane.
:class:`~trackgeom.frenet.FrenetFrame` answers them for the whole trace at once:

1. :meth:`~trackgeom.frenet.FrenetFrame.locate`: stations and offsets of every fix, in one call,
   right at the corners;
2. :meth:`~trackgeom.frenet.FrenetFrame.track`: the same for a trace that comes back along its
   way out, without jumping between the two lanes;
3. :meth:`~trackgeom.frenet.FrenetFrame.to_cartesian`: from stations and offsets back to the
   plane, for the matched positions and the lane edges;
4. :meth:`~trackgeom.frenet.FrenetFrame.values_at`: values the map carries along the lane, here
   the speed limit at every fix.

The map and the drive are made here, so every answer is measured against the truth. Coordinates
are UTM-like metres (eastings near 500 km, northings near 5,400 km).
"""

# %%
# The lane map and the drive
# --------------------------
# The road runs 260 m east, turns left in a bend of radius 20 m, runs 180 m north, bends right
# (radius 30 m) and runs 200 m east to a roundabout. A map stores a lane's centre line as a
# polyline: a vertex every 20 m on the straights, every 4 m in the bends and on the roundabout.
# The route to drive is the right-hand lane out, once round the roundabout, and the right-hand
# lane back: lane centre lines 3.5 m apart, joined into one path. The map carries a speed limit
# at each vertex (30 km/h in the bends and on the roundabout, 50 km/h elsewhere) as an associated
# value.
#
# The vehicle drives the route at 30 to 47 km/h, a little over the limit in the bends, weaving by
# up to 0.4 m about the lane centre. Its fixes are off by 1.5 m (one standard deviation per
# coordinate), as a phone's are in town.

import time

import matplotlib.pyplot as plt
import numpy as np
from matplotlib.collections import LineCollection
from numpy.typing import NDArray

from trackgeom import Path2D, ResamplingMethod
from trackgeom.frenet import FrenetFrame

# sphinx_gallery_thumbnail_number = 2

Array = NDArray[np.float64]
rng = np.random.default_rng(11)
EAST, NORTH = 512_300.0, 5_403_800.0  # the map's origin, in metres
HALF_LANE = 1.75

# The road's axis: (length in m, curvature in 1/m) piece by piece; + turns left.
PIECES = [
    (260.0, 0.0),
    (20.0 * np.pi / 2, 1 / 20),
    (180.0, 0.0),
    (30.0 * np.pi / 2, -1 / 30),
    (200.0, 0.0),
]


def road_axis() -> tuple[Array, Array, NDArray[np.bool_]]:
    """Vertices of the road's axis as a map stores them (every 20 m on the straights,
    every 4 m in the bends), the heading there, and whether each vertex lies in a bend
    (its ends included)."""
    s_list: list[Array] = []
    start = 0.0
    for length, kappa in PIECES:
        step = 4.0 if kappa else 20.0
        s_list.append(start + np.linspace(0.0, length, int(round(length / step)) + 1)[:-1])
        start += length
    s = np.append(np.concatenate(s_list), start)
    # Heading and position: exact for straights and arcs.
    heading = np.zeros_like(s)
    x, y = np.zeros_like(s), np.zeros_like(s)
    bend = np.zeros(len(s), dtype=bool)
    h0, x0, y0, s0 = 0.0, 0.0, 0.0, 0.0
    for length, kappa in PIECES:
        inside = (s >= s0 - 1e-9) & (s <= s0 + length + 1e-9)
        u = s[inside] - s0
        heading[inside] = h0 + kappa * u
        bend |= inside & (kappa != 0.0)
        if kappa:
            x[inside] = x0 + (np.sin(h0 + kappa * u) - np.sin(h0)) / kappa
            y[inside] = y0 - (np.cos(h0 + kappa * u) - np.cos(h0)) / kappa
        else:
            x[inside], y[inside] = x0 + u * np.cos(h0), y0 + u * np.sin(h0)
        h1 = h0 + kappa * length
        if kappa:
            x0, y0 = (
                x0 + (np.sin(h1) - np.sin(h0)) / kappa,
                y0 - (np.cos(h1) - np.cos(h0)) / kappa,
            )
        else:
            x0, y0 = x0 + length * np.cos(h0), y0 + length * np.sin(h0)
        h0, s0 = h1, s0 + length
    return np.c_[x, y], heading, bend


axis, axis_heading, in_bend = road_axis()
left = np.c_[-np.sin(axis_heading), np.cos(axis_heading)]  # unit normal to the left
lane_out = axis - HALF_LANE * left
lane_back = (axis + HALF_LANE * left)[::-1]
# The roundabout: radius 10 m, its centre 14 m beyond the road's end (the road ends heading
# east), driven anticlockwise from its south-west to its north-west.
angle = np.radians(np.arange(-135.0, 136.0, 22.5))
roundabout = axis[-1] + [14.0, 0.0] + 10.0 * np.c_[np.cos(angle), np.sin(angle)]
route_xy = np.vstack([lane_out, roundabout, lane_back]) + [EAST, NORTH]
limit_kmh = np.concatenate(
    [
        np.where(in_bend, 30.0, 50.0),
        np.full(len(roundabout), 30.0),
        np.where(in_bend, 30.0, 50.0)[::-1],
    ]
)
route = Path2D(points=route_xy)
limit_handle = route.add_associated_values(limit_kmh)
frame = FrenetFrame(route)
print(f"the route: {len(route_xy)} vertices, {frame.length:.1f} m, out and back")

# %%
# The true drive is written along the route's own polyline with NumPy (independently of
# trackgeom), so that the true station and offset of every fix are known exactly.

route_s = route.path_length_per_point_np


def on_route(s: Array, d: Array) -> Array:
    """The point at stations s of the route polyline, d to the left of its segment."""
    i = np.clip(np.searchsorted(route_s, s, side="right") - 1, 0, len(route_s) - 2)
    a, b = route_xy[i], route_xy[i + 1]
    t = ((s - route_s[i]) / (route_s[i + 1] - route_s[i]))[:, None]
    direction = (b - a) / np.hypot(*(b - a).T)[:, None]
    return np.asarray(
        a + t * (b - a) + d[:, None] * np.c_[-direction[:, 1], direction[:, 0]],
        dtype=np.float64,
    )


def speed_at(s: Array) -> Array:
    """The driver's speed (m/s) at stations s: 11 m/s give or take 2, and a quarter
    over the limit where the map says 30 km/h."""
    limit = np.interp(s, route_s, limit_kmh) / 3.6
    return np.asarray(np.minimum(11.0 + 2.0 * np.sin(s / 80.0), 1.25 * limit), dtype=np.float64)


# The drive in steps of 10 ms, one fix a second, to 10 m before the route's end.
fine_s = [0.0]
while fine_s[-1] < frame.length - 10.0:
    fine_s.append(fine_s[-1] + 0.01 * float(speed_at(np.array([fine_s[-1]]))[0]))
s_true = np.array(fine_s[::100])
t = np.arange(len(s_true), dtype=float)
speed_true = speed_at(s_true)
d_true = 0.4 * np.sin(s_true / 37.0)
fixes = on_route(s_true, d_true) + rng.normal(0.0, 1.5, (len(t), 2))
print(f"the trace: {len(fixes)} fixes, one per second")

# %%
# 1. Every fix in one call
# ------------------------
# :meth:`~trackgeom.frenet.FrenetFrame.locate` takes all fixes at once and gives, for each, the
# nearest point of the route (the foot point), its station ``s``, the signed offset ``d`` (+ to
# the left of the direction of travel) and the segment. The foot point is the true nearest point
# of the whole route, on a segment or on a vertex: a fix just outside a bend belongs to the
# vertex there.
#
# :meth:`Path2D.path_length_from_point <trackgeom.Path2D.path_length_from_point>` answers a
# narrower question, one point per call: the perpendicular foot on a segment. A fix in the wedge
# outside a vertex has no such foot, so it gets ``None`` or the foot on a segment elsewhere.

where = frame.locate(fixes)
one_by_one = [route.path_length_from_point(p) for p in fixes.tolist()]
missing = sum(s is None for s in one_by_one)
far = sum(s is not None and abs(s - truth) > 20.0 for s, truth in zip(one_by_one, s_true))
print(f"path_length_from_point: {missing} fixes without an answer, {far} more than 20 m off")

wrong_lane = np.abs(where.s - s_true) > 20.0
print(f"locate: {int(wrong_lane.sum())} of {len(fixes)} fixes put on the other lane")
right = ~wrong_lane
s_rms = np.sqrt(np.mean((where.s - s_true)[right] ** 2))
d_rms = np.sqrt(np.mean((where.d - d_true)[right] ** 2))
print(f"locate, the others: station error {s_rms:.2f} m RMS, offset error {d_rms:.2f} m RMS")

# %%
# The errors left are the noise of the fixes, split along the lane (station) and across it
# (offset). But some fixes went to the wrong lane: the return lane is 3.5 m away, and a fix off by
# more than 1.75 m towards it is nearer to it. That is what ``locate`` must answer (the nearest
# point of the whole route), and not what a vehicle does.

fig, (ax, zoom) = plt.subplots(1, 2, figsize=(12, 5), layout="constrained", width_ratios=[1.3, 1])
for a in (ax, zoom):
    a.plot(
        *(route_xy - [EAST, NORTH]).T,
        color="0.25",
        lw=1,
        label="route (lane centre lines)",
    )
    links = LineCollection(
        list(np.stack([fixes, where.foot], axis=1) - [EAST, NORTH]),
        cmap="coolwarm_r",
        lw=1,
    )
    links.set_array(where.d)
    links.set_clim(-4.0, 4.0)
    a.add_collection(links)
    a.scatter(
        *(fixes - [EAST, NORTH]).T,
        c=where.d,
        cmap="coolwarm_r",
        vmin=-4.0,
        vmax=4.0,
        s=9,
        zorder=3,
        label="fixes, joined to their foot point",
    )
    a.scatter(
        *(fixes[wrong_lane] - [EAST, NORTH]).T,
        s=60,
        facecolors="none",
        edgecolors="k",
        lw=0.8,
        zorder=4,
        label="put on the other lane",
    )
    a.set_aspect("equal")
    a.set_xlabel(f"east of {EAST:.0f} (m)")
fig.colorbar(links, ax=zoom, label="offset d (m, + left of travel)")
ax.set_ylabel(f"north of {NORTH:.0f} (m)")
ax.legend(loc="lower right", fontsize=8)
ax.set_title("locate: every fix in one call")
zoom.set_xlim(240.0, 300.0)
zoom.set_ylim(-12.0, 40.0)
zoom.set_title("the first bend, both lanes")

# %%
# 2. A trace that comes back: track
# ---------------------------------
# A vehicle does not jump between lanes: each fix lies a few metres of route after the one
# before. :meth:`~trackgeom.frenet.FrenetFrame.track` uses that: each fix is located on the
# part of the route whose stations lie within ``max_jump`` of the previous fix's station, and on
# the whole route again when that part holds nothing within ``max_distance`` (after a gap in
# recording, say). Choose ``max_jump`` as the distance driven between two fixes with a margin:
# here 13 m/s at most, one fix a second, so 30 m; and ``max_distance`` a few times the noise.

unanchored = frame.track(fixes, max_jump=30.0, max_distance=10.0)
print(f"track: {int((np.abs(unanchored.s - s_true) > 20.0).sum())} fixes on the other lane")

# %%
# Not what we hoped for. The first fix has no fix before it, so ``track`` locates it on the whole
# route, as ``locate`` does; the route starts and ends side by side, and this fix lies nearer to
# the end of the return lane. From there every window holds that lane, so ``track`` follows it,
# backwards (a window reaches ``max_jump`` both ways), until the two lanes part at the
# roundabout. Give the trace a start whose place is known, such as where the vehicle set off
# (here the route's first vertex), and drop its result:

anchored = frame.track(np.vstack([route_xy[:1], fixes]), max_jump=30.0, max_distance=10.0)
s_fix, d_fix = anchored.s[1:], anchored.d[1:]
off = s_fix - s_true
print(f"track from a known start: {int((np.abs(off) > 20.0).sum())} fixes on the other lane")
s_rms, d_rms = np.sqrt(np.mean(off**2)), np.sqrt(np.mean((d_fix - d_true) ** 2))
print(f"station error {s_rms:.2f} m RMS, offset error {d_rms:.2f} m RMS")

# %%
# Now every fix is on the lane driven, to within the noise. The roundabout matters too: it keeps
# the two lanes apart where the route turns. At a tight U-turn, where they stay 3.5 m apart, a fix
# near the turning point can go to the other lane, and ``track`` would follow that lane
# backwards as above.

fig, ax = plt.subplots(figsize=(9, 4.5), layout="constrained")
ax.plot(t, s_true, color="0.3", lw=5, alpha=0.35, label="true station")
ax.plot(t, where.s, ".", color="tab:red", ms=5, label="locate: the nearer lane")
ax.plot(
    t,
    unanchored.s,
    color="tab:orange",
    lw=1.2,
    ls="--",
    label="track from the first fix",
)
ax.plot(t, s_fix, color="tab:blue", lw=1.2, label="track from a known start")
ax.set_xlabel("time (s)")
ax.set_ylabel("station s (m)")
ax.legend(loc="upper left", fontsize=9)
ax.set_title("out and back on lanes 3.5 m apart: track(max_jump=30, max_distance=10)")

# %%
# 3. Back to the plane: to_cartesian
# ----------------------------------
# :meth:`~trackgeom.frenet.FrenetFrame.to_cartesian` is the inverse: the point at station s,
# moved by d along the left normal of the route there. With their own offsets the fixes come
# back (a fix whose foot point is a vertex, outside a sharp corner, would come back on the normal
# of the segment that starts there). With offset 0 it gives the matched position on the lane
# centre line, which removes the noise across the lane; with ±1.75 m it draws the lane's edges.

back = frame.to_cartesian(s_fix, d_fix)
print(f"to_cartesian(s, d): the fixes back, at most {np.abs(back - fixes).max()} m off")
matched = frame.to_cartesian(s_fix, np.zeros_like(s_fix))
truth_xy = on_route(s_true, d_true)
fix_rms = np.sqrt(np.mean(np.sum((fixes - truth_xy) ** 2, axis=1)))
matched_rms = np.sqrt(np.mean(np.sum((matched - truth_xy) ** 2, axis=1)))
print(
    f"distance to the true position: fixes {fix_rms:.2f} m RMS, "
    f"matched positions {matched_rms:.2f} m RMS"
)

stations = np.linspace(0.0, frame.length, 3000)
edges = [
    frame.to_cartesian(stations, np.full_like(stations, side)) for side in (-HALF_LANE, HALF_LANE)
]

fig, ax = plt.subplots(figsize=(8, 5), layout="constrained")
for edge in edges:
    ax.plot(*(edge - [EAST, NORTH]).T, color="0.6", lw=0.8)
ax.plot(
    *(route_xy - [EAST, NORTH]).T,
    color="0.25",
    lw=0.8,
    ls=":",
    label="lane centre lines",
)
ax.add_collection(
    LineCollection(list(np.stack([fixes, matched], axis=1) - [EAST, NORTH]), color="0.7", lw=0.8)
)
ax.plot(*(fixes - [EAST, NORTH]).T, ".", color="tab:orange", ms=5, label="fixes")
ax.plot(
    *(matched - [EAST, NORTH]).T,
    ".",
    color="tab:blue",
    ms=5,
    label="to_cartesian(s, 0): matched",
)
ax.set_xlim(262.0, 338.0)
ax.set_ylim(180.0, 240.0)
ax.set_aspect("equal")
ax.set_xlabel(f"east of {EAST:.0f} (m)")
ax.set_ylabel(f"north of {NORTH:.0f} (m)")
ax.legend(loc="lower right")
ax.set_title("the second bend: lane edges at d = ±1.75 m, and the matched positions")

# %%
# 4. What the map says: values_at
# -------------------------------
# :meth:`~trackgeom.frenet.FrenetFrame.values_at` interpolates values given per vertex of the
# route linearly along it, at any stations: here the speed limit the map carries (the handle of
# the route's associated values), at every fix. The speed along the route comes from the
# stations themselves, over four seconds.

limit_at_fix = frame.values_at(s_fix, limit_handle)
speed = np.full_like(s_fix, np.nan)
speed[2:-2] = (s_fix[4:] - s_fix[:-4]) / (t[4:] - t[:-4])
speeding = speed * 3.6 > limit_at_fix + 5.0
truly = speed_true * 3.6 > np.interp(s_true, route_s, limit_kmh) + 5.0
speed_rms = np.sqrt(np.nanmean((speed - speed_true) ** 2))
print(f"speed from the stations: {speed_rms:.2f} m/s RMS off the true speed")
print(
    f"{int(np.sum(speeding))} fixes more than 5 km/h over the limit (truly: {int(np.sum(truly))})"
)

fig, ax = plt.subplots(figsize=(9, 4), layout="constrained")
ax.plot(
    t,
    limit_at_fix,
    color="0.3",
    drawstyle="steps-mid",
    label="limit at the fix (values_at)",
)
ax.plot(t, speed_true * 3.6, color="0.5", lw=3, alpha=0.4, label="true speed")
ax.plot(t, speed * 3.6, color="tab:blue", lw=1.2, label="speed from the stations")
ax.plot(
    t[speeding],
    speed[speeding] * 3.6,
    "o",
    mfc="none",
    mec="tab:red",
    label="over the limit + 5 km/h",
)
ax.set_xlabel("time (s)")
ax.set_ylabel("km/h")
ax.legend(loc="lower left", fontsize=8)
ax.set_title("speed and the speed limit along the route")

# %%
# How long it takes
# -----------------
# The frame indexes the route's segments once; a query then costs about log n for a route of n
# vertices, where ``path_length_from_point`` scans every segment. On this machine, with the route
# resampled to 10,000 vertices and 100 times the trace's fixes (CPU time, the frame's build
# included):

dense = route.resampled_path(ResamplingMethod.by_number_points(10_000))
many = np.repeat(fixes, 100, axis=0) + rng.normal(0.0, 0.5, (100 * len(fixes), 2))
start = time.process_time()
FrenetFrame(dense).locate(many)
per_fix = (time.process_time() - start) / len(many)
start = time.process_time()
for p in many[:500].tolist():
    dense.path_length_from_point(p)
per_call = (time.process_time() - start) / 500
print(f"FrenetFrame.locate: {per_fix * 1e6:.2f} µs per fix, its build included")
print(f"Path2D.path_length_from_point: {per_call * 1e6:.0f} µs per call")

# %%
# :doc:`../benchmarks` compares ``locate`` with Shapely on the same inputs, and
# :doc:`../api/frenet` has every argument, result and refusal of the frame.

plt.show()

"""Stations and sides along a lane (trackgeom.frenet)
===================================================

Left: a noisy GPS trace located on a lane centre line in one call (FrenetFrame.locate): each fix
joined to its foot point, coloured by its signed offset d (+ left of the direction of travel).
Fixes just outside a corner go to the corner itself. Right: a route driven out and back on two
lanes 3 m apart. locate takes whichever lane is nearer and jumps between them; track follows the
station of the previous fix and stays on the lane being driven.

    python plot_frenet.py [picture.png]
"""

import sys

import matplotlib.pyplot as plt
import numpy as np
from matplotlib.collections import LineCollection

from trackgeom import Path2D
from trackgeom.frenet import FrenetFrame

rng = np.random.default_rng(3)

# A lane centre line with two bends, and a trace of fixes along it with 1.5 m of noise.
t = np.linspace(0.0, 1.0, 60)
lane = np.column_stack([120.0 * t, 25.0 * np.sin(2.5 * np.pi * t) + 10.0 * t])
frame = FrenetFrame(Path2D(points=lane))
stations = np.linspace(0.0, frame.length, 80)
fixes = frame.to_cartesian(stations, np.zeros_like(stations)) + rng.normal(0.0, 1.5, (80, 2))
where = frame.locate(fixes)

# Out and back on two lanes; the vehicle's fixes, 2 m apart, with 1.2 m of noise.
x = np.arange(0.0, 301.0, 10.0)
route = np.vstack(
    [np.column_stack([x, np.zeros_like(x)]), np.column_stack([x[::-1], np.full_like(x, 3.0)])]
)
road = FrenetFrame(route)
driven = np.arange(0.0, road.length, 2.0)
trace = road.to_cartesian(driven, np.zeros_like(driven)) + rng.normal(0.0, 1.2, (len(driven), 2))
trace[0] = route[0]
located = road.locate(trace).s
tracked = road.track(trace, max_jump=20.0, max_distance=10.0).s

fig, (left, right) = plt.subplots(1, 2, figsize=(13, 4.8), layout="constrained")
left.plot(lane[:, 0], lane[:, 1], color="0.3", lw=1.5, label="lane centre line")
limit = float(np.abs(where.d).max())
links = LineCollection(
    [np.array([f, p]) for f, p in zip(fixes, where.foot)], cmap="coolwarm_r", lw=1.2
)
links.set_array(where.d)
links.set_clim(-limit, limit)
left.add_collection(links)
left.scatter(
    fixes[:, 0],
    fixes[:, 1],
    c=where.d,
    cmap="coolwarm_r",
    vmin=-limit,
    vmax=limit,
    s=14,
    zorder=3,
    label="GPS fixes",
)
fig.colorbar(links, ax=left, label="offset d (+ left of travel)")
left.set_aspect("equal")
left.legend(loc="upper left")
left.set_title("locate: station and side of every fix, in one call")

right.plot(driven, located, ".", color="tab:red", ms=3, label="locate (nearest lane)")
right.plot(driven, tracked, "-", color="tab:blue", lw=2, label="track(max_jump=20)")
right.plot(driven, driven, ":", color="0.2", lw=1, label="true station")
right.set_xlabel("distance driven")
right.set_ylabel("station s")
right.legend(loc="upper left")
right.set_title("out and back on lanes 3 m apart")

if __name__ == "__main__":
    if len(sys.argv) > 1:
        fig.savefig(sys.argv[1], dpi=100)
    else:
        plt.show()

"""Cleaning a time-stamped track (trackgeom.clean)
===============================================

Cleaning a time-stamped track: fixes out of order, repeated, and a jump.

``trackgeom.clean.clean_track`` sorts by time, drops repeated fixes and fixes that would need
more than ``max_speed``, and gives the speed at every kept fix.

    python plot_clean_track.py [picture.png]
"""

import sys

import matplotlib.pyplot as plt
import numpy as np

from trackgeom import Path2D
from trackgeom.clean import clean_track

t = np.arange(60.0)
xy = np.c_[8.0 * t, 40.0 * np.sin(t / 12.0)]
xy[25] += [30.0, -60.0]  # a jump
order = np.r_[np.arange(30, 60), np.arange(30)]  # recorded in two parts
order = np.insert(order, [5, 40], [order[4], order[39]])  # two fixes sent twice
raw = Path2D(points=xy[order])
track = clean_track(raw, t[order], max_speed=20.0)

fig, ax = plt.subplots(figsize=(7, 4), layout="constrained")
ax.plot(*raw.points_np.T, color="0.6", lw=1, marker=".", label=f"as recorded ({len(order)} fixes)")
ax.plot(*track.path.points_np.T, color="C0", lw=2, label=f"clean_track ({len(track.kept)} fixes)")
ax.set_aspect("equal")
ax.legend(fontsize=8)
ax.set_title("clean_track")

if __name__ == "__main__":
    if len(sys.argv) > 1:
        fig.savefig(sys.argv[1], dpi=100)
    else:
        plt.show()

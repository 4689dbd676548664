"""Closed loops without a seam (trackgeom.loops)
=============================================

Closed loops: Chaikin, the elastic band and a sub-path across the start line.

``Path2D.smoothed_path_chaikin`` keeps the end points, so a loop keeps a corner where it starts;
``trackgeom.loops.smoothed_loop_chaikin`` cuts that corner too, and
``smoothed_loop_elastic_band`` (here on the loop resampled to 60 points) bends it least
within its bounds there as everywhere.
``sub_path_loop`` runs across the start line when the end comes before the start.

    python plot_loops.py [picture.png]
"""

import sys

import matplotlib.pyplot as plt
import numpy as np

from trackgeom import Path2D, ResamplingMethod
from trackgeom.loops import (
    resampled_loop,
    smoothed_loop_chaikin,
    smoothed_loop_elastic_band,
    sub_path_loop,
)

corners = Path2D(points=[[0, 0], [6, -1], [10, 2], [9, 7], [4, 8], [-1, 5]])
closed = Path2D(points=np.vstack([corners.points_np, corners.points_np[:1]]))

fig, axes = plt.subplots(1, 2, figsize=(9, 4), layout="constrained")
for ax in axes:
    ax.plot(*closed.points_np.T, color="0.6", marker="o", label="input, start at (0, 0)")
    ax.set_aspect("equal")
axes[0].plot(*closed.smoothed_path_chaikin(4).points_np.T, label="Path2D.smoothed_path_chaikin(4)")
loop = smoothed_loop_chaikin(corners, 4).points_np
axes[0].plot(*np.vstack([loop, loop[:1]]).T, label="smoothed_loop_chaikin(4)")
# The band on 60 points evenly around the loop, each free to move 0.5 along its normal.
band = smoothed_loop_elastic_band(
    resampled_loop(corners, ResamplingMethod.by_number_points(60)), 0.5
)
assert band is not None
axes[0].plot(
    *np.vstack([band.points_np, band.points_np[:1]]).T, label="smoothed_loop_elastic_band(0.5)"
)
axes[0].set_title("Chaikin and the elastic band around the loop")
part = sub_path_loop(corners, [5, 8.5], [5, -1.5])
assert part is not None
axes[1].plot(*part.points_np.T, lw=3, label="sub_path_loop from (5, 8.5) to (5, -1.5)")
axes[1].set_title("sub_path_loop across the start")
for ax in axes:
    ax.legend(fontsize=8, loc="lower center")

if __name__ == "__main__":
    if len(sys.argv) > 1:
        fig.savefig(sys.argv[1], dpi=100)
    else:
        plt.show()

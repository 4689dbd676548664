"""Chaikin smoothing
=================

Corner cutting, 1, 2 and 4 passes. Each pass replaces every segment by its points at one and three
quarters and keeps the end points, doubling the number of points.

    python plot_chaikin.py [picture.png]
"""

import sys

import matplotlib.pyplot as plt

from trackgeom import Path2D
from trackgeom.plot import plot_overlay

corners = Path2D(points=[[0, 0], [4, 0], [4, 4], [8, 4], [8, 0], [11, 3]])
passes = [1, 2, 4]

fig, ax = plt.subplots(figsize=(7, 4), layout="constrained")
smoothed = [corners.smoothed_path_chaikin(k) for k in passes]
labels = [f"{k} pass(es): {len(p.points)} points" for k, p in zip(passes, smoothed)]
plot_overlay(corners, *smoothed, ax=ax, markers=False, label="input (6 points)", labels=labels)
ax.set_title("smoothed_path_chaikin")

if __name__ == "__main__":
    if len(sys.argv) > 1:
        fig.savefig(sys.argv[1], dpi=100)
    else:
        plt.show()

"""Resampling
==========

A coarse path resampled by number of points and by sampling distance. Linear interpolation keeps to
the input's segments; Catmull-Rom (cubic) interpolation passes through every input point with a
smooth curve.

    python plot_resampling.py [picture.png]
"""

import sys

import matplotlib.pyplot as plt

from trackgeom import InterpolationMethod, Path2D, ResamplingMethod
from trackgeom.plot import plot_overlay

coarse = Path2D(points=[[0, 0], [4, 1], [6, 4], [5, 8], [8, 10], [12, 10]])
linear = coarse.resampled_path(ResamplingMethod.by_number_points(25), InterpolationMethod.Linear)
every = ResamplingMethod.by_sampling_distance(0.75, drop_last=False)
cubic = coarse.resampled_path(every, InterpolationMethod.Cubic)

fig, ax = plt.subplots(figsize=(6, 5), layout="constrained")
plot_overlay(
    coarse,
    linear,
    cubic,
    ax=ax,
    label="input (6 points)",
    labels=["25 points, linear", "every 0.75, Catmull-Rom"],
)
ax.set_title("resampled_path")

if __name__ == "__main__":
    if len(sys.argv) > 1:
        fig.savefig(sys.argv[1], dpi=100)
    else:
        plt.show()

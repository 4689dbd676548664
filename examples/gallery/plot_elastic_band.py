"""Elastic band smoothing
======================

With square and with orthogonal bounds. Every interior point may move at most max_deviation: within
a square around it (SquareBounds), or along the path's normal only (OrthogonalBounds). The first and
last points stay. The result is the path of least bending within those bounds (None if the solver
fails).

    python plot_elastic_band.py [picture.png]
"""

import random
import sys

import matplotlib.pyplot as plt
from matplotlib.patches import Rectangle

from trackgeom import ElasticBandMethod, Path2D
from trackgeom.plot import plot_overlay

rng = random.Random(3)
noisy = Path2D(points=[[i, 0.02 * i * i + rng.gauss(0.0, 0.25)] for i in range(16)])
deviation = 0.4
square = noisy.smoothed_path_elastic_band(deviation, ElasticBandMethod.SquareBounds)
normal = noisy.smoothed_path_elastic_band(deviation, ElasticBandMethod.OrthogonalBounds)
assert square is not None and normal is not None

fig, ax = plt.subplots(figsize=(8, 5), layout="constrained")
for x, y in noisy.points[1:-1]:
    corner = (x - deviation, y - deviation)
    side = 2 * deviation
    ax.add_patch(Rectangle(corner, side, side, fill=False, edgecolor="0.85"))
plot_overlay(
    noisy,
    square,
    normal,
    ax=ax,
    label="noisy input",
    labels=[f"SquareBounds, {deviation}", f"OrthogonalBounds, {deviation}"],
)
ax.set_title("smoothed_path_elastic_band (grey squares: the square bounds)")

if __name__ == "__main__":
    if len(sys.argv) > 1:
        fig.savefig(sys.argv[1], dpi=100)
    else:
        plt.show()

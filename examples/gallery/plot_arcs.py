"""Arc segments and circle-fit curvature
=====================================

find_circle_segments splits a path into runs of points that fit a circle within max_rmse;
compute_circle_fit_curvature gives each point the (unsigned) curvature 1/r of its segment. The path
here is a straight run, a bend of radius 8, a bend of radius 4 the other way and another straight
run, with a little noise.

    python plot_arcs.py [picture.png]
"""

import math
import random
import sys

import matplotlib.pyplot as plt

from trackgeom import Path2D
from trackgeom.plot import plot_arcs

rng = random.Random(5)
points: list[list[float]] = []
x, y, heading = 0.0, 0.0, 0.0
for step in range(90):
    radius = math.inf if step < 20 or step >= 70 else (8.0 if step < 45 else -4.0)
    x, y = x + 0.5 * math.cos(heading), y + 0.5 * math.sin(heading)
    heading += 0.5 / radius
    points.append([x + rng.gauss(0.0, 0.01), y + rng.gauss(0.0, 0.01)])
path = Path2D(points=points)

fig, (left, right) = plt.subplots(
    1, 2, figsize=(12, 4.5), layout="constrained", gridspec_kw={"width_ratios": [1.2, 1]}
)
plot_arcs(path, ax=left, max_rmse=0.02, annotate=True)
left.set_title("find_circle_segments (max_rmse 0.02)")
s = path.path_length_per_point
right.plot(s, path.compute_circle_fit_curvature(0.02), label="circle-fit curvature")
right.plot(
    s,
    [abs(k) for k in path.curvature],
    color="0.6",
    linewidth=0.8,
    label="|curvature| from differences",
)
right.axhline(1 / 8, color="black", linestyle="--", linewidth=0.8, label="1/8 and 1/4")
right.axhline(1 / 4, color="black", linestyle="--", linewidth=0.8)
right.set_ylim(0.0, 0.4)
right.set_xlabel("path length")
right.set_ylabel("curvature (1/length)")
right.legend(fontsize="small")
right.set_title("compute_circle_fit_curvature")

if __name__ == "__main__":
    if len(sys.argv) > 1:
        fig.savefig(sys.argv[1], dpi=100)
    else:
        plt.show()

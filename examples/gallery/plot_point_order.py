"""Points out of order
===================

Detection and repair.

A recorded drive west and then north. detect_corrupted_point_order flags the inner points where
the path turns back by at least sus_angle (2.8 rad, about 160 degrees); repair removes them and
checks again until nothing is flagged. Two fixes arrived swapped (indices 17 and 18): the path
turns back at both, and both go. The stop (three copies of one fix, heading west) and the repeated
fix heading north stay: a repeated point has no heading of its own, so the turn there is measured
across it and is small.

A single fix that arrives late takes a good neighbour with it: the path turns back at the late fix
and at the fix before it, and repair removes both.

    python plot_point_order.py [picture.png]
"""

import sys

import matplotlib.pyplot as plt

from trackgeom import Path2D
from trackgeom.plot import plot_point_order

points: list[list[float]] = [
    [12, 0],
    [11, 0.1],
    [10, 0.15],
    [9, 0.1],
    [8, 0.2],
    [8, 0.2],
    [8, 0.2],  # a stop: the receiver repeats its fix
    [7, 0.25],
    [6, 0.4],
    [5, 0.7],
    [4, 1.1],
    [3.2, 1.7],
    [2.6, 2.5],
    [2.2, 3.4],
    [2.0, 4.3],
    [2.0, 4.3],  # a repeated fix
    [1.9, 5.3],
    [1.8, 7.3],
    [2.0, 6.3],  # these two arrived in the wrong order
    [1.8, 8.3],
    [1.9, 9.3],
]
path = Path2D(points=points)

fig, ax = plt.subplots(figsize=(8, 4.5), layout="constrained")
plot_point_order(path, ax=ax)
for label, where in [("stop (3 copies)", points[4]), ("repeated fix", points[14])]:
    ax.annotate(
        label, (where[0], where[1]), xytext=(8, 10), textcoords="offset points", fontsize="small"
    )
kept = len(path.repair_corrupted_point_order().points)
ax.set_title(
    f"flagged: {path.detect_corrupted_point_order()}, "
    f"kept after repair: {kept} of {len(points)} points"
)

if __name__ == "__main__":
    if len(sys.argv) > 1:
        fig.savefig(sys.argv[1], dpi=100)
    else:
        plt.show()

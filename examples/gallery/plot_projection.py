"""Projection and sub-path
=======================

Projection of outside points, and the sub-path between two of them. index_from_point and
path_length_from_point project a point onto the nearest segment; a point that projects onto no
segment (beyond an end, or off the outer side of a corner) gives None. sub_path cuts the path
between the projections of two points.

    python plot_projection.py [picture.png]
"""

import sys

import matplotlib.pyplot as plt

from trackgeom import Path2D
from trackgeom.plot import plot_overlay, plot_projection

path = Path2D(points=[[0, 0], [4, 0], [7, 2], [8, 6], [12, 7]])
queries = [[2, 1.5], [5, -1], [9, 3.5], [6.5, 5], [13, 9], [-1.5, 0.5], [8.5, 1]]
start, end = [2, 1.5], [9, 3.5]
part = path.sub_path(start=start, end=end)
assert part is not None

fig, (left, right) = plt.subplots(1, 2, figsize=(12, 4.5), layout="constrained")
plot_projection(path, queries, ax=left, annotate=True)
left.set_title("index_from_point / path_length_from_point")
plot_overlay(path, part, ax=right, labels=["sub_path(start, end)"])
plot_projection(path, [start, end], ax=right, show_path=False)
right.set_title("sub_path")

if __name__ == "__main__":
    if len(sys.argv) > 1:
        fig.savefig(sys.argv[1], dpi=100)
    else:
        plt.show()

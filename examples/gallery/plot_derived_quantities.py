"""Derived quantities
==================

Curvature, orientation and unit tangents of a path. Left: the path coloured by its signed curvature
(red for left turns, blue for right turns). Right: coloured by orientation (radians, counter-
clockwise from +x), with the unit tangents.

    python plot_derived_quantities.py [picture.png]
"""

import math
import sys

import matplotlib.pyplot as plt

from trackgeom import Path2D
from trackgeom.plot import plot_path

# An S-bend sampled every 0.5 length units.
s = [0.5 * i for i in range(60)]
path = Path2D(x=s, y=[3.0 * math.sin(v / 5.0) for v in s])

fig, (left, right) = plt.subplots(1, 2, figsize=(11, 3.2), layout="constrained")
plot_path(path, ax=left, color_by="curvature", label=None)
left.set_title("signed curvature (per point index)")
plot_path(
    path, ax=right, color_by="orientation", cmap="viridis", markers=False, label=None, linewidth=3.0
)
t = path.unit_tangent_vector_np
right.quiver(
    path.x_np[::4],
    path.y_np[::4],
    t[::4, 0],
    t[::4, 1],
    angles="xy",
    scale_units="xy",
    scale=0.4,
    width=0.004,
    label="unit tangent",
)
right.legend(loc="lower left", fontsize="small")
right.set_title("orientation and unit tangents")

if __name__ == "__main__":
    if len(sys.argv) > 1:
        fig.savefig(sys.argv[1], dpi=100)
    else:
        plt.show()

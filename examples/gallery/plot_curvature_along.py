"""Curvature against path length (trackgeom.curvature)
===================================================

Curvature against path length: noisy, unevenly spaced fixes on an S-bend.

``Path2D.curvature`` differentiates over the point index (right only for evenly spaced points);
``trackgeom.curvature.curvature_along`` fits the fixes over a stretch of path length.

    python plot_curvature_along.py [picture.png]
"""

import sys

import matplotlib.pyplot as plt
import numpy as np

from trackgeom import Path2D
from trackgeom.curvature import curvature_along

rng = np.random.default_rng(4)
s = np.cumsum(rng.uniform(0.5, 1.5, 300))  # 0.5 to 1.5 m apart
kappa = 0.04 * np.sin(2 * np.pi * s / s[-1])  # the true curvature
heading = np.cumsum(np.r_[0.0, kappa[1:] * np.diff(s)])
xy = np.c_[
    np.cumsum(np.cos(heading) * np.r_[0.0, np.diff(s)]),
    np.cumsum(np.sin(heading) * np.r_[0.0, np.diff(s)]),
]
path = Path2D(points=xy + rng.normal(0.0, 0.1, xy.shape))  # 0.1 m of noise

fig, ax = plt.subplots(figsize=(7, 4), layout="constrained")
ax.plot(s, kappa, color="0.3", lw=3, label="true")
ax.plot(s, path.curvature_np, ".", ms=2, color="0.7", label="Path2D.curvature")
for scale in (10.0, 25.0):
    ax.plot(s, curvature_along(path, scale), label=f"curvature_along(path, {scale:g})")
ax.set_ylim(-0.1, 0.1)
ax.set_xlabel("path length (m)")
ax.set_ylabel("curvature (1/m)")
ax.legend(fontsize=8)
ax.set_title("curvature_along")

if __name__ == "__main__":
    if len(sys.argv) > 1:
        fig.savefig(sys.argv[1], dpi=100)
    else:
        plt.show()

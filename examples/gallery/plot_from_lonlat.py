"""Longitude and latitude to metres (trackgeom.geo)
================================================

Longitude and latitude to metres: the same drive in degrees, in Web Mercator and in the local
transverse Mercator frame of ``trackgeom.geo.from_lonlat``.

    python plot_from_lonlat.py [picture.png]
"""

import sys

import matplotlib.pyplot as plt
import numpy as np

from trackgeom import Path2D
from trackgeom.geo import from_lonlat

t = np.linspace(0.0, 1.0, 400)
lon = 10.70 + 0.08 * t + 0.01 * np.sin(12 * t)
lat = 59.90 + 0.03 * t  # Oslo: Web Mercator's scale is 1 / cos(59.9°), about 2
path, frame = from_lonlat(lon, lat)
web = Path2D(
    points=np.c_[np.radians(lon), np.log(np.tan(np.pi / 4 + np.radians(lat) / 2))] * 6378137.0
)

fig, ax = plt.subplots(figsize=(7, 4), layout="constrained")
ax.plot(*(web.points_np - web.points_np[0]).T, label=f"Web Mercator: {web.length / 1000:.2f} km")
ax.plot(*(path.points_np - path.points_np[0]).T, label=f"from_lonlat: {path.length / 1000:.2f} km")
ax.set_aspect("equal")
ax.set_xlabel("east (m)")
ax.set_ylabel("north (m)")
ax.legend(fontsize=8)
ax.set_title(f"from_lonlat, origin {frame.origin[0]:.3f}°E {frame.origin[1]:.3f}°N")

if __name__ == "__main__":
    if len(sys.argv) > 1:
        fig.savefig(sys.argv[1], dpi=100)
    else:
        plt.show()

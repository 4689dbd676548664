"""Longitude and latitude to metres: trackgeom.geo.from_lonlat against pyproj's transverse
Mercator (the same projection through PROJ), 10^6 fixes, and the agreement of the two.

CPU time, best of several runs; pyproj has wheels for CPython and PyPy 3.9.
"""

import time

import numpy as np

from common import best_of, header, row
from trackgeom.geo import LocalFrame, from_lonlat

N = 1_000_000


def main():
    rng = np.random.default_rng(0)
    lon = 11.55 + np.cumsum(rng.normal(0.0, 1e-4, N)) / 10
    lat = 48.15 + np.cumsum(rng.normal(0.0, 1e-4, N)) / 10
    lon0, lat0 = 11.55, 48.15
    frame = LocalFrame(lon0, lat0)
    cpu = time.process_time
    header(f"projection of {N} fixes to metres (ratio: time / trackgeom's)")
    ours = best_of(lambda: from_lonlat(lon, lat, origin=(lon0, lat0)), repeat=5, clock=cpu)
    row("trackgeom from_lonlat (path included)", ours, ours)
    row("trackgeom LocalFrame.to_local", best_of(lambda: frame.to_local(lon, lat), repeat=5, clock=cpu), ours)
    xy = frame.to_local(lon, lat)
    row("trackgeom LocalFrame.to_lonlat (back)", best_of(lambda: frame.to_lonlat(xy), repeat=5, clock=cpu), ours)
    try:
        import pyproj
    except ImportError:
        print("  pyproj is not installed: no comparison")
        return
    proj = pyproj.Transformer.from_crs(
        "EPSG:4326", f"+proj=tmerc +lon_0={lon0} +lat_0={lat0} +k=1 +x_0=0 +y_0=0 +ellps=WGS84 +units=m",
        always_xy=True)
    row("pyproj Transformer.transform (tmerc)", best_of(lambda: proj.transform(lon, lat), repeat=5, clock=cpu), ours)
    x, y = proj.transform(lon, lat)
    print(f"  largest distance between the two: {np.hypot(xy[:, 0] - x, xy[:, 1] - y).max():.2e} m "
          f"(fixes up to {np.abs(xy).max() / 1000:.1f} km from the origin)")


if __name__ == "__main__":
    main()

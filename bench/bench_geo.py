"""Longitude and latitude to metres: trackgeom.geo.from_lonlat against pyproj's transverse
Mercator (the same projection through PROJ), 10^6 fixes, and the agreement of the two.

Median CPU time of runs taken in turn; pyproj has wheels for CPython and PyPy 3.9.
"""

import numpy as np

from common import cpu_medians, header, row
from trackgeom.geo import LocalFrame, from_lonlat

N = 1_000_000


def main():
    rng = np.random.default_rng(0)
    lon = 11.55 + np.cumsum(rng.normal(0.0, 1e-4, N)) / 10
    lat = 48.15 + np.cumsum(rng.normal(0.0, 1e-4, N)) / 10
    lon0, lat0 = 11.55, 48.15
    frame = LocalFrame(lon0, lat0)
    header(f"projection of {N} fixes to metres, median CPU time (ratio: time / trackgeom's)")
    xy = frame.to_local(lon, lat)
    fns = {
        "trackgeom from_lonlat (path included)": lambda: from_lonlat(lon, lat, origin=(lon0, lat0)),
        "trackgeom LocalFrame.to_local": lambda: frame.to_local(lon, lat),
        "trackgeom LocalFrame.to_lonlat (back)": lambda: frame.to_lonlat(xy),
    }
    try:
        import pyproj
    except ImportError:
        pyproj = None
    else:
        proj = pyproj.Transformer.from_crs(
            "EPSG:4326",
            f"+proj=tmerc +lon_0={lon0} +lat_0={lat0} +k=1 +x_0=0 +y_0=0 +ellps=WGS84 +units=m",
            always_xy=True,
        )
        fns["pyproj Transformer.transform (tmerc)"] = lambda: proj.transform(lon, lat)
    times = cpu_medians(fns, repeat=7)
    ours = times["trackgeom from_lonlat (path included)"]
    for label, seconds in times.items():
        row(label, seconds, ours)
    if pyproj is None:
        print("  pyproj is not installed: no comparison")
        return
    x, y = proj.transform(lon, lat)
    print(
        f"  largest distance between the two: {np.hypot(xy[:, 0] - x, xy[:, 1] - y).max():.2e} m "
        f"(fixes up to {np.abs(xy).max() / 1000:.1f} km from the origin)"
    )


if __name__ == "__main__":
    main()

"""trackgeom.geo: longitude and latitude to a local transverse Mercator frame and back."""

import math

import numpy as np
import pytest

from trackgeom import Path2D
from trackgeom.geo import LocalFrame, from_lonlat

# Points within `reach` metres of an origin, at several latitudes.
ORIGINS = [(11.55, 48.15), (-58.4, -34.6), (151.2, -33.9), (24.9, 60.2), (0.0, 0.0), (-70.0, 82.0)]


def around(origin, reach, count=2000, seed=0):
    rng = np.random.default_rng(seed)
    lon0, lat0 = origin
    dlat = rng.uniform(-1, 1, count) * reach / 111_000.0
    dlon = rng.uniform(-1, 1, count) * reach / (111_000.0 * math.cos(math.radians(lat0)))
    return lon0 + dlon, lat0 + dlat


@pytest.mark.parametrize("origin", ORIGINS)
def test_agrees_with_proj_within_a_millimetre_over_100_km(origin):
    pyproj = pytest.importorskip("pyproj")
    lon0, lat0 = origin
    proj = pyproj.Transformer.from_crs(
        "EPSG:4326",
        f"+proj=tmerc +lon_0={lon0} +lat_0={lat0} +k=1 +x_0=0 +y_0=0 +ellps=WGS84 +units=m",
        always_xy=True,
    )
    lon, lat = around(origin, 100_000.0)
    xy = LocalFrame(lon0, lat0).to_local(lon, lat)
    x, y = proj.transform(lon, lat)
    assert np.hypot(xy[:, 0] - x, xy[:, 1] - y).max() < 1e-3


@pytest.mark.parametrize("lat0, reach", [(0.0, 20.0), (45.0, 20.0), (70.0, 10.0), (-30.0, 4.0)])
def test_far_from_the_central_meridian_still_agrees_with_proj_and_comes_back(lat0, reach):
    # Up to 2,300 km east or west: the series' corrections grow past their short polynomials.
    pyproj = pytest.importorskip("pyproj")
    proj = pyproj.Transformer.from_crs(
        "EPSG:4326",
        f"+proj=tmerc +lon_0=10 +lat_0={lat0} +k=1 +x_0=0 +y_0=0 +ellps=WGS84 +units=m",
        always_xy=True,
    )
    rng = np.random.default_rng(3)
    lon = 10.0 + rng.uniform(-reach, reach, 500)
    lat = lat0 + rng.uniform(-5.0, 5.0, 500)
    frame = LocalFrame(10.0, lat0)
    xy = frame.to_local(lon, lat)
    x, y = proj.transform(lon, lat)
    assert np.hypot(xy[:, 0] - x, xy[:, 1] - y).max() < 1e-3
    np.testing.assert_allclose(frame.to_lonlat(xy), np.c_[lon, lat], rtol=0, atol=1e-11)


def meridian_arc(lat):
    """WGS84 meridian arc from the equator to each latitude (degrees), by Gauss-Legendre
    quadrature of the meridian's radius of curvature: exact to well below a nanometre."""
    a, f = 6378137.0, 1 / 298.257223563
    e2 = f * (2 - f)
    nodes, weights = np.polynomial.legendre.leggauss(100)
    phi = np.radians(np.asarray(lat, dtype=float))[:, None] / 2
    u = phi * (nodes + 1)
    return (phi * weights * a * (1 - e2) / (1 - e2 * np.sin(u) ** 2) ** 1.5).sum(axis=1)


@pytest.mark.parametrize("pole", [90.0, -90.0])
def test_fixes_around_a_pole_lie_at_their_distance_and_bearing_from_it(pole):
    # Within 11 m of the pole the frame is flat: a fix at polar distance rho and longitude lon
    # lies at rho (sin lon, -cos lon) from the north pole, (sin lon, cos lon) from the south one.
    # Latitudes a hair below 90 degrees have sines a hair below 1 and lose their digits there.
    rng = np.random.default_rng(8)
    lat = np.sign(pole) * (90.0 - np.r_[rng.uniform(0.0, 1e-4, 500), 1e-5, 1e-6, 1e-7, 0.0])
    lon = rng.uniform(-180.0, 180.0, len(lat))
    rho = meridian_arc([90.0])[0] - meridian_arc(np.abs(lat))
    expected = (
        rho[:, None] * np.c_[np.sin(np.radians(lon)), -np.sign(pole) * np.cos(np.radians(lon))]
    )
    xy = LocalFrame(0.0, pole).to_local(lon, lat)
    assert np.hypot(*(xy - expected).T).max() < 1e-7


@pytest.mark.parametrize("origin", ORIGINS)
def test_round_trip(origin):
    lon, lat = around(origin, 100_000.0, seed=1)
    frame = LocalFrame(*origin)
    back = frame.to_lonlat(frame.to_local(lon, lat))
    # 1e-11 degrees is about a micrometre.
    np.testing.assert_allclose(back, np.c_[lon, lat], rtol=0, atol=1e-11)
    assert frame.to_local([origin[0]], [origin[1]]).tolist() == [[0.0, 0.0]]


def test_length_of_a_50_km_track_matches_the_geodesic():
    geodesic = pytest.importorskip("geographiclib.geodesic").Geodesic.WGS84
    # A winding 50 km drive (fixes every ~25 m) north-east of Munich.
    t = np.linspace(0.0, 1.0, 2001)
    lon = 11.3 + 0.52 * t + 0.05 * np.sin(9 * t)
    lat = 48.0 + 0.23 * t + 0.04 * np.cos(7 * t)
    path, frame = from_lonlat(lon, lat)
    truth = sum(
        geodesic.Inverse(lat[i], lon[i], lat[i + 1], lon[i + 1])["s12"] for i in range(len(t) - 1)
    )
    assert 45_000 < truth < 60_000
    assert abs(path.length / truth - 1.0) < 1e-4
    # Web Mercator, for comparison, is 49 % off here.
    web = np.c_[np.radians(lon), np.log(np.tan(np.pi / 4 + np.radians(lat) / 2))] * 6378137.0
    assert Path2D(points=web).length / truth > 1.4


def test_origin_defaults_to_the_middle_of_the_extent_also_across_the_antimeridian():
    _, frame = from_lonlat([11.0, 12.0, 11.5], [48.0, 48.5, 49.0])
    assert frame.origin == pytest.approx((11.5, 48.5))
    path, frame = from_lonlat([179.9, -179.9], [-17.0, -17.2])
    assert frame.origin == pytest.approx((180.0, -17.1)) or frame.origin == pytest.approx(
        (-180.0, -17.1)
    )
    assert path.length == pytest.approx(
        0.2 * 111_000 * math.hypot(1.0, math.cos(math.radians(17.1))), rel=0.01
    )
    _, frame = from_lonlat([11.0], [48.0], origin=(10, 47))
    assert frame.origin == (10.0, 47.0)


def test_nan_fixes_stay_nan_and_to_lonlat_takes_paths_and_arrays():
    path, frame = from_lonlat([11.0, math.nan, 11.001], [48.0, 48.0, 48.0])
    assert math.isnan(path.points[1][0])
    back = frame.to_lonlat(Path2D(points=[path.points[0], path.points[2]]))
    np.testing.assert_allclose(back, [[11.0, 48.0], [11.001, 48.0]], atol=1e-12)
    assert frame.to_lonlat(np.zeros((0, 2))).shape == (0, 2)
    np.testing.assert_allclose(frame.to_lonlat([[0.0, 0.0]]), [frame.origin], rtol=0, atol=1e-12)


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: from_lonlat([1.0, 2.0], [3.0]), "lon and lat differ in length (2 and 1)"),
        (
            lambda: from_lonlat([48.0], [91.0]),
            "a latitude lies beyond ±90 degrees (are lon and lat swapped?)",
        ),
        (
            lambda: from_lonlat([1.0, 48.0], [2.0, -91.0], origin=(0, 0)),
            "a latitude lies beyond ±90 degrees (are lon and lat swapped?)",
        ),
        (
            lambda: from_lonlat([math.nan], [math.nan]),
            "no point has a finite longitude and latitude",
        ),
        (
            lambda: LocalFrame(0.0, 95.0),
            "origin (0.0, 95.0) is not a finite longitude and a latitude in [-90, 90]",
        ),
        (
            lambda: LocalFrame(0.0, 0.0).to_lonlat([1.0, 2.0]),
            "argument 'points': expected points of shape (n, 2), got (2,)",
        ),
    ],
)
def test_bad_arguments(call, text):
    with pytest.raises(ValueError) as info:
        call()
    assert str(info.value) == text


def test_arrays_of_any_layout_and_sequences_give_the_same_points():
    lon = np.linspace(11.0, 11.2, 40)
    lat = np.linspace(48.0, 48.1, 40)
    frame = LocalFrame(11.1, 48.05)
    xy = frame.to_local(lon, lat)
    table = np.zeros((40, 3))
    table[:, 0], table[:, 2] = lon, lat
    assert np.array_equal(frame.to_local(table[:, 0], table[:, 2]), xy)
    assert np.array_equal(frame.to_local(list(lon), tuple(lat)), xy)
    back = frame.to_lonlat(xy)
    assert np.array_equal(frame.to_lonlat(np.asfortranarray(xy)), back)
    assert np.array_equal(frame.to_lonlat(xy.tolist()), back)

"""trackgeom.explain.elastic_band: why the band gives None."""

import math

import pytest

from trackgeom import ElasticBandMethod, Path2D
from trackgeom.explain import elastic_band
from trackgeom.geo import DegreesWarning

SQUARE, ORTHOGONAL = ElasticBandMethod.SquareBounds, ElasticBandMethod.OrthogonalBounds
BEND = [[0.0, 0.0], [1.0, 1.0], [2.0, 0.0]]


@pytest.mark.parametrize(
    "points, deviation, method, reason",
    [
        (BEND, 0.5, ORTHOGONAL, None),
        (BEND, 0.5, SQUARE, None),
        (BEND, -1.0, ORTHOGONAL, None),  # acts as its absolute value
        (
            BEND,
            -1.0,
            SQUARE,
            "max_deviation is negative (-1.0): with SquareBounds each interior point "
            "must stay in a square of half side max_deviation, which is empty",
        ),
        ([[0.0, 0.0], [1.0, 1.0]], -1.0, SQUARE, None),  # no interior point
        ([[0.0, 0.0], [1.0, 1.0]], math.nan, ORTHOGONAL, None),
        (
            [],
            1.0,
            ORTHOGONAL,
            "the path has no points (smoothed_path_elastic_band raises FatalError on it)",
        ),
        (
            [[0.0, 0.0], [1.0, math.nan], [2.0, 0.0], [math.inf, 0.0]],
            1.0,
            ORTHOGONAL,
            "2 of 4 points are not finite, the first at index 1 (1.0, nan); drop them first "
            "(trackgeom.clean.drop_repeated_points)",
        ),
        (BEND, math.nan, ORTHOGONAL, "max_deviation is nan: it must be a finite length"),
        (BEND, math.inf, SQUARE, "max_deviation is inf: it must be a finite length"),
    ],
)
def test_reasons(points, deviation, method, reason):
    path = Path2D(points=points)
    assert elastic_band(path, deviation, method) == reason
    if reason is None:
        assert path.smoothed_path_elastic_band(deviation, method) is not None
    elif points:
        assert path.smoothed_path_elastic_band(deviation, method) is None


def test_default_method_and_bad_arguments():
    assert elastic_band(Path2D(points=BEND), 0.5) is None
    with pytest.raises(TypeError, match="argument 'method'"):
        elastic_band(Path2D(points=BEND), 0.5, "SquareBounds")
    with pytest.raises(TypeError, match="argument 'max_deviation'"):
        elastic_band(Path2D(points=BEND), None)
    with pytest.raises(TypeError, match="argument 'path'"):
        elastic_band(BEND, 0.5)


def test_degrees_are_warned_about():
    with pytest.warns(DegreesWarning, match="elastic_band: the coordinates look like degrees"):
        assert (
            elastic_band(Path2D(points=[[11.50, 48.10], [11.51, 48.11], [11.52, 48.10]]), 0.5)
            is None
        )

"""InterpolationMethod, ElasticBandMethod and ResamplingMethod values."""

import math
import sys

import pytest

from helpers import raises_message
from contract_texts import no_constructor
from trackgeom import ElasticBandMethod, InterpolationMethod, ResamplingMethod

I, E, R = InterpolationMethod, ElasticBandMethod, ResamplingMethod


@pytest.mark.parametrize(
    "member, value, text",
    [
        (I.Cubic, 0, "InterpolationMethod.Cubic"),
        (I.Linear, 1, "InterpolationMethod.Linear"),
        (E.SquareBounds, 0, "ElasticBandMethod.SquareBounds"),
        (E.OrthogonalBounds, 1, "ElasticBandMethod.OrthogonalBounds"),
    ],
)
def test_enum_members(member, value, text):
    assert int(member) == value
    assert repr(member) == text and str(member) == text
    assert type(member).__dict__[text.split(".")[1]] is member


@pytest.mark.parametrize(
    "expr, expected",
    [
        (lambda: I.Linear == I.Linear, True),
        (lambda: I.Linear == I.Cubic, False),
        (lambda: I.Linear != I.Cubic, True),
        (lambda: I.Linear == 1, True),
        (lambda: I.Linear == True, True),  # noqa: E712
        (lambda: I.Linear != 0, True),
        (lambda: I.Linear == 257, False),
        (lambda: I.Linear == 2**70, False),
        (lambda: I.Linear == "Linear", False),
        (lambda: I.Linear == 1.0, False),
        (lambda: 1 == I.Linear, True),
        (lambda: E.OrthogonalBounds == 1, True),
        (lambda: E.SquareBounds == I.Cubic, False),
        (lambda: I.Linear is I.Linear, True),
    ],
)
def test_enum_comparisons(expr, expected):
    assert expr() is expected


def test_enum_ordering_and_construction_refused():
    with pytest.raises(TypeError):
        I.Cubic < I.Linear
    with pytest.raises(TypeError):
        I.Cubic >= 0
    for cls in (I, E, R):
        with raises_message(TypeError, no_constructor(cls.__name__)):
            cls()
    with pytest.raises(TypeError):
        hash(I.Cubic)


def test_resampling_method_values():
    n = R.by_number_points(10)
    assert n == R.ByNumberPoints(10) and n == R.ByNumberPoints(number_points=10)
    assert n != R.by_number_points(11) and not (n == 10) and n != 10
    assert type(n) is R.ByNumberPoints and isinstance(n, R) and n.number_points == 10
    assert R.ByNumberPoints.__name__ == "ResamplingMethod_ByNumberPoints"
    assert R.ByNumberPoints.__match_args__ == ("number_points",)
    assert R.BySamplingDistance.__match_args__ == ("sampling_distance", "drop_last")

    d = R.by_sampling_distance(0.5)
    assert d.drop_last is True and d.sampling_distance == 0.5
    assert R.by_sampling_distance(0.5, False) != d
    assert d == R.BySamplingDistance(0.5, True)
    assert R.by_sampling_distance(0.0) == R.by_sampling_distance(-0.0)
    nan = R.by_sampling_distance(math.nan)
    assert nan != nan and not (nan == nan)
    assert R.by_number_points(1) != R.by_sampling_distance(1.0)
    assert R.by_number_points(0).number_points == 0
    assert R.by_number_points(2**64 - 1).number_points == 2**64 - 1
    assert R.by_sampling_distance(-1.0).sampling_distance == -1.0
    with pytest.raises(TypeError):
        n < n


@pytest.mark.skipif(sys.version_info < (3, 10), reason="match statements need Python 3.10")
def test_resampling_method_match():
    code = """
match value:
    case R.BySamplingDistance(distance, drop):
        found = (distance, drop)
    case R.ByNumberPoints(n):
        found = n
"""
    for value, expected in [
        (R.by_sampling_distance(2.5, False), (2.5, False)),
        (R.by_number_points(4), 4),
    ]:
        scope = {"R": R, "value": value}
        exec(code, scope)
        assert scope["found"] == expected


def test_resampling_method_numpy_bool():
    np = pytest.importorskip("numpy")
    assert R.by_sampling_distance(1.0, np.bool_(False)).drop_last is False
    assert R.BySamplingDistance(np.float64(2.0), np.True_).drop_last is True


@pytest.mark.parametrize(
    "call, error, message",
    [
        (
            lambda: R.by_sampling_distance(1.0, 1),
            TypeError,
            "argument 'drop_last': 'int' object cannot be converted to 'PyBool'",
        ),
        (
            lambda: R.by_sampling_distance(1.0, None),
            TypeError,
            "argument 'drop_last': 'NoneType' object cannot be converted to 'PyBool'",
        ),
        (lambda: R.by_sampling_distance("1"), TypeError, None),
        (lambda: R.by_number_points(2.0), TypeError, None),
        (lambda: R.by_number_points(-1), OverflowError, None),
        (lambda: R.by_number_points(2**64), OverflowError, None),
        (lambda: R.ByNumberPoints(-1), OverflowError, None),
    ],
)
def test_resampling_method_errors(call, error, message):
    with raises_message(error, message) as info:
        call()
    if error is TypeError:
        assert str(info.value).startswith("argument '")
    else:
        assert not str(info.value).startswith("argument")


def test_variant_property_receiver_check():
    getter = R.ByNumberPoints.__dict__["number_points"]
    with pytest.raises(TypeError):
        getter.__get__(R.by_sampling_distance(1.0))

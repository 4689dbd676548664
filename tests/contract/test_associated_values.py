"""Associated values: adding, reading back by handle, and refusals that leave the path alone.
Only the NumPy parts need NumPy."""

import pytest

from helpers import raises_message
from contract_texts import length_mismatch
from trackgeom import InterpolationMethod, Path2D, ResamplingMethod

try:
    import numpy as np
except ImportError:
    np = None

needs_numpy = pytest.mark.skipif(np is None, reason="NumPy is not installed")


@pytest.fixture
def path():
    return Path2D(points=[[0, 0], [1, 0], [2, 0]])


def test_handles_count_up_and_read_back_as_copies(path):
    assert path.add_associated_values([1, 2, 3]) == 0
    assert path.add_associated_values((4.0, 5, 6.5)) == 1
    assert path.associated_values(0) == [1.0, 2.0, 3.0]
    assert path.associated_values(1) == [4.0, 5.0, 6.5]
    path.associated_values(0).append(4.0)
    assert path.associated_values(0) == [1.0, 2.0, 3.0]


@needs_numpy
def test_numpy_values_in_and_out(path):
    assert path.add_associated_values([0, 0, 0]) == 0
    assert path.add_associated_values(np.array([7.0, 8.0, 9.0])) == 1
    arr = path.associated_value_np(1)
    assert arr.dtype == np.float64 and arr.shape == (3,) and arr.tolist() == [7.0, 8.0, 9.0]
    assert arr.flags.c_contiguous and arr.flags.owndata
    arr[:] = 0.0  # a copy
    assert path.associated_values(1) == [7.0, 8.0, 9.0]


@pytest.mark.parametrize("handle", [3, 2**64 - 1])
def test_invalid_handle_gives_none(path, handle):
    path.add_associated_values([1, 2, 3])
    path.add_associated_values([1, 2, 3])
    path.add_associated_values([1, 2, 3])
    assert path.associated_values(handle) is None
    if np is not None:
        assert path.associated_value_np(handle) is None


def test_length_mismatch_is_refused_without_using_a_handle(path):
    with raises_message(TypeError, length_mismatch(2, 3)):
        path.add_associated_values([1, 2])
    with raises_message(TypeError, length_mismatch(4, 3)):
        path.add_associated_values([1, 2, 3, 4])
    assert path.associated_values(0) is None
    assert path.add_associated_values([1, 2, 3]) == 0


def test_empty_path_takes_an_empty_sequence():
    p = Path2D(points=[])
    assert p.add_associated_values([]) == 0
    assert p.associated_values(0) == []
    if np is not None:
        assert p.associated_value_np(0).shape == (0,)


@pytest.mark.parametrize(
    "values, error, message",
    [
        ("abc", TypeError, "argument 'values': a str cannot be extracted as a sequence of values"),
        (5, TypeError, "argument 'values': 'int' object cannot be converted to 'Sequence'"),
        (
            {1.0, 2.0, 3.0},
            TypeError,
            "argument 'values': 'set' object cannot be converted to 'Sequence'",
        ),
        ([1.0, "2", 3.0], TypeError, "argument 'values': must be real number, not str"),
    ],
)
def test_values_conversion_errors(path, values, error, message):
    with raises_message(error, message):
        path.add_associated_values(values)
    assert path.associated_values(0) is None
    assert path.add_associated_values([0, 0, 0]) == 0


@pytest.mark.parametrize(
    "method", ["associated_values", pytest.param("associated_value_np", marks=needs_numpy)]
)
@pytest.mark.parametrize(
    "handle, error, message",
    [
        (-1, OverflowError, None),
        (1.0, TypeError, "argument 'handle': "),
        ("0", TypeError, "argument 'handle': "),
    ],
)
def test_handle_conversion_errors(path, method, handle, error, message):
    with raises_message(error, message):
        getattr(path, method)(handle)


def test_adding_borrows_the_path_exclusively(path):
    class ReadsPath:
        def __float__(self):
            return path.length

    with pytest.raises(RuntimeError):
        path.add_associated_values([0.0, ReadsPath(), 1.0])
    assert path.associated_values(0) is None
    assert path.add_associated_values([0.0, 1.0, 2.0]) == 0  # the borrow was released


def test_values_show_in_the_text_rendering(path):
    path.add_associated_values([1, 2, 3])
    path.add_associated_values([4, 5, 6])
    assert repr(path).endswith("associated_values: [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]] } }")


def test_derived_paths_get_their_own_sequences(path):
    path.add_associated_values([1, 2, 3])
    resampled = path.resampled_path(ResamplingMethod.by_number_points(5))
    copy = Path2D(points=[[0, 0]])
    copy.add_associated_values([5])
    clone = copy.resampled_path(
        ResamplingMethod.by_number_points(3)
    )  # fewer than two points: a copy
    assert clone.associated_values(0) == [5.0]
    assert clone.add_associated_values([6]) == 1
    assert copy.associated_values(1) is None
    assert resampled.add_associated_values([0] * 5) == 1
    assert path.associated_values(1) is None


def test_interpolation_default_applies_to_values(path):
    path.add_associated_values([0, 10, 30])
    linear = path.resampled_path(ResamplingMethod.by_number_points(5))
    explicit = path.resampled_path(ResamplingMethod.by_number_points(5), InterpolationMethod.Linear)
    assert (
        linear.associated_values(0) == explicit.associated_values(0) == [0.0, 5.0, 10.0, 20.0, 30.0]
    )

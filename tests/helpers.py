"""Helpers shared by the test files (import them: `from helpers import raises_message`)."""

import contextlib

import pytest


def assert_message(error, expected):
    """The exception's text is `expected`, exactly; an `expected` ending in ": " (such as the
    conversion prefix "argument 'x': ") is a prefix instead, and None checks nothing."""
    text = str(error)
    if expected is None:
        return
    if expected.endswith(": "):
        assert text.startswith(expected), f"{text!r} does not start with {expected!r}"
    else:
        assert text == expected


@contextlib.contextmanager
def raises_message(error, expected):
    """pytest.raises(error) whose text is checked with assert_message."""
    with pytest.raises(error) as info:
        yield info
    assert_message(info.value, expected)


# Every property of Path2D, in declared order.
PATH_PROPERTIES = [
    "points",
    "points_np",
    "x",
    "x_np",
    "y",
    "y_np",
    "path_length_per_point",
    "path_length_per_point_np",
    "length",
    "orientation",
    "orientation_np",
    "unit_tangent_vector",
    "unit_tangent_vector_np",
    "curvature",
    "curvature_np",
]

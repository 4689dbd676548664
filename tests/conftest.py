"""Shared fixtures and helpers of the test suite."""

import contextlib

import pytest

from trackgeom import Path2D


@pytest.fixture(scope="session")
def fatal_error():
    """FatalError is no module attribute: take its class from a failing call."""
    try:
        Path2D(points=[]).find_circle_segments(1, 0)
    except BaseException as error:  # noqa: B036
        assert type(error).__name__ == "FatalError" and not isinstance(error, Exception)
        return type(error)
    raise AssertionError("the call did not fail")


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

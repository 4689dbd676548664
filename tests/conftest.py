"""Shared fixtures and helpers of the test suite."""

import contextlib

import pytest


@pytest.fixture(scope="session")
def fatal_error():
    """The FatalError class, as users import it."""
    from trackgeom.errors import FatalError

    return FatalError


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

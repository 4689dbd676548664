"""Fixtures shared by the test suite (helpers to import are in helpers.py)."""

import pytest


@pytest.fixture(scope="session")
def fatal_error():
    """The FatalError class, as users import it."""
    from trackgeom.errors import FatalError

    return FatalError

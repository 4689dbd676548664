"""Useful tools for working with paths"""

from .trackgeom import *  # noqa: F401,F403
from .trackgeom import __all__, __doc__  # noqa: F401


def _installed_version() -> str:
    # The version is written once, in pyproject.toml; the installed package's metadata carries it.
    from importlib.metadata import PackageNotFoundError, version

    try:
        return version("trackgeom")
    except PackageNotFoundError:  # imported from a source folder that was never installed
        return "0+unknown"


__version__ = _installed_version()
del _installed_version

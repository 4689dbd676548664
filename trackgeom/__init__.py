"""Useful tools for working with paths"""

from .trackgeom import *  # noqa: F401,F403
from .trackgeom import __all__, __doc__  # noqa: F401


def __getattr__(name: str) -> str:
    # `__version__` comes from the installed package's metadata (the version is written once, in
    # pyproject.toml). It is looked up on first use: importing importlib.metadata takes longer
    # than importing the compiled module, and most programs never ask.
    if name == "__version__":
        from importlib.metadata import PackageNotFoundError, version

        try:
            value = version("trackgeom")
        except PackageNotFoundError:  # imported from a source folder that was never installed
            value = "0+unknown"
        globals()["__version__"] = value
        return value
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__() -> "list[str]":
    return sorted(set(globals()) | {"__version__"})

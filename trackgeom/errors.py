"""The exception trackgeom raises for an internal failure, importable so that it can be caught.

:class:`FatalError` is raised when a call meets a state it cannot handle (an index outside a
sequence, a value that must be present and is missing, a size that cannot be represented), after
one diagnostic line on standard error. It derives from :class:`BaseException`, like
:class:`SystemExit`, so ``except Exception`` does not catch it; name it to catch it::

    from trackgeom.errors import FatalError

    try:
        path.resampled_path(method)
    except FatalError as error:
        print("trackgeom failed:", error)

The inputs that end in it, and how to avoid each, are listed in the documentation's conventions
page. It is the one class of the process: every failing call raises exactly this class, and
``pickle`` finds it by its name, ``trackgeom.errors.FatalError``.
"""

from ._native import fatal_error_class as _fatal_error_class

FatalError = _fatal_error_class()

__all__ = ["FatalError"]

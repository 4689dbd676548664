class FatalError(BaseException):
    """Raised when the native code called from Python fails fatally.

    Like SystemExit, it derives from BaseException, so that it normally propagates all the way
    up and ends the interpreter."""

__all__ = ["FatalError"]

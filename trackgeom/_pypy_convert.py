"""Moves plain Python lists in and out of native memory on PyPy (private; used by the extension).

On PyPy, C code that reads list items through the C API makes a C copy of every item it touches
(and leaves the list in that slow form for its owner). These loops run as Python instead, where
PyPy's JIT reads the list's own storage, and write to or read from memory the extension owns
(passed in as an address).

They take only the inputs whose conversion cannot run user code or fail: exact lists and tuples
of exact floats and ints (ints that fit a float). For anything else they answer False without
having changed anything observable, and the extension converts item by item as usual, so
results, errors and the order of checks are the same on both routes.
"""

import gc
from typing import Any

try:
    import _cffi_backend  # type: ignore  # part of PyPy

    _ffi: Any = _cffi_backend.FFI()
except ImportError:  # elsewhere: the extension uses this module on PyPy only
    _ffi = None
_cast: Any = _ffi.cast if _ffi is not None else None
_unpack: Any = _ffi.unpack if _ffi is not None else None


def fill_values(seq, address, n):
    """Writes the n items of the exact list or tuple `seq` as doubles at `address`."""
    out = _cast("double *", address)
    try:
        for i in range(n):
            v = seq[i]
            t = type(v)
            if t is float:
                out[i] = v
            elif t is int:
                out[i] = float(v)  # OverflowError for ints beyond a float's range
            else:
                return False
    except (OverflowError, IndexError):
        return False
    return len(seq) == n


def fill_points(seq, address, n):
    """Writes the n items of the exact list or tuple `seq`, each an exact list or tuple of two
    exact floats or ints, as 2n doubles at `address`."""
    out = _cast("double *", address)
    try:
        for i in range(n):
            p = seq[i]
            t = type(p)
            if (t is not list and t is not tuple) or len(p) != 2:
                return False
            x = p[0]
            y = p[1]
            t = type(x)
            if t is float:
                out[2 * i] = x
            elif t is int:
                out[2 * i] = float(x)
            else:
                return False
            t = type(y)
            if t is float:
                out[2 * i + 1] = y
            elif t is int:
                out[2 * i + 1] = float(y)
            else:
                return False
    except (OverflowError, IndexError):
        return False
    return len(seq) == n


def values_list(address, n):
    """A new list of the n doubles at `address`."""
    return _unpack(_cast("double *", address), n)


def points_list(address, n):
    """A new list of n two-element lists from the 2n doubles at `address`."""
    v = _cast("double *", address)
    return [[v[2 * i], v[2 * i + 1]] for i in range(n)]


def collect():
    """A full collection, then a few steps of Python code, which let the interpreter run the
    pending release of the extension objects found dead."""
    gc.collect()
    n = 0
    for _ in range(10):
        n += 1
    return n

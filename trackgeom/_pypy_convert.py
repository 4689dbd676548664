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


# Each loop below runs on one shape of input only (lists of lists of floats, tuples of ints, ...)
# and hands anything else to the general loop, which takes any mix. They are separate functions
# (made from one text) because the JIT compiles a loop for the shape it meets first: a mixed loop
# that first met lists of lists would run lists of tuples through slower side exits.
_PAIRS_LOOP = """
def {name}(seq, out, n):
    for i in range(n):
        p = seq[i]
        if type(p) is not {container} or len(p) != 2:
            return None
        x = p[0]
        y = p[1]
        if type(x) is not {item} or type(y) is not {item}:
            return None
        out[2 * i] = {x}
        out[2 * i + 1] = {y}
    return True
"""

_VALUES_LOOP = """
def {name}(seq, out, n):
    for i in range(n):
        v = seq[i]
        if type(v) is not {item}:
            return None
        out[i] = {v}
    return True
"""


def _define_loop(text, **names):
    # Defined among this module's globals: the JIT treats module globals and builtins as
    # constants, but not the names of a plain dictionary.
    exec(compile(text.format(**names), __file__, "exec"), globals())
    return globals()[names["name"]]


_pairs_lists_floats = _define_loop(
    _PAIRS_LOOP, name="_pairs_lists_floats", container="list", item="float", x="x", y="y"
)
_pairs_lists_ints = _define_loop(
    _PAIRS_LOOP, name="_pairs_lists_ints", container="list", item="int", x="float(x)", y="float(y)"
)
_pairs_tuples_floats = _define_loop(
    _PAIRS_LOOP, name="_pairs_tuples_floats", container="tuple", item="float", x="x", y="y"
)
_pairs_tuples_ints = _define_loop(
    _PAIRS_LOOP,
    name="_pairs_tuples_ints",
    container="tuple",
    item="int",
    x="float(x)",
    y="float(y)",
)
_values_floats = _define_loop(_VALUES_LOOP, name="_values_floats", item="float", v="v")
_values_ints = _define_loop(_VALUES_LOOP, name="_values_ints", item="int", v="float(v)")


def _values_any(seq, out, n):
    for i in range(n):
        v = seq[i]
        t = type(v)
        if t is float:
            out[i] = v
        elif t is int:
            out[i] = float(v)  # OverflowError for ints beyond a float's range
        else:
            return False
    return True


def _pairs_any(seq, out, n):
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
    return True


def _fill_values(seq, out, n):
    try:
        t = type(seq[0]) if n else float
        loop = _values_floats if t is float else _values_ints if t is int else None
        done = loop(seq, out, n) if loop is not None else None
        if done is None:
            done = _values_any(seq, out, n)
    except (OverflowError, IndexError):
        return False
    return done and len(seq) == n


def _fill_points(seq, out, n):
    try:
        loop = None
        if n:
            p = seq[0]
            t = type(p)
            if (t is list or t is tuple) and len(p) == 2:
                item = type(p[0])
                if t is list:
                    loop = (
                        _pairs_lists_floats
                        if item is float
                        else _pairs_lists_ints
                        if item is int
                        else None
                    )
                else:
                    loop = (
                        _pairs_tuples_floats
                        if item is float
                        else _pairs_tuples_ints
                        if item is int
                        else None
                    )
        done = loop(seq, out, n) if loop is not None else None
        if done is None:
            done = _pairs_any(seq, out, n)
    except (OverflowError, IndexError):
        return False
    return done and len(seq) == n


def fill_values(seq, address, n):
    """Writes the n items of the exact list or tuple `seq` as doubles at `address`."""
    return _fill_values(seq, _cast("double *", address), n)


def fill_points(seq, address, n):
    """Writes the n items of the exact list or tuple `seq`, each an exact list or tuple of two
    exact floats or ints, as 2n doubles at `address`."""
    return _fill_points(seq, _cast("double *", address), n)


def values_list(address, n):
    """A new list of the n doubles at `address`."""
    return _unpack(_cast("double *", address), n)


def _pairs_from(v, n):
    return [[v[2 * i], v[2 * i + 1]] for i in range(n)]


def points_list(address, n):
    """A new list of n two-element lists from the 2n doubles at `address`."""
    return _pairs_from(_cast("double *", address), n)


# Small inputs and results pass through one buffer of this module instead: the call from the
# extension then carries no address and count (each a new int object there, which costs more
# than converting a few points). The count is stored in the buffer's first double, the values
# after it. The extension uses the buffer for one call at a time.
SCRATCH_DOUBLES = 256
_scratch: Any = _ffi.new("double[]", SCRATCH_DOUBLES + 1) if _ffi is not None else None
_scratch_data: Any = _cast("double *", _scratch) + 1 if _ffi is not None else None


def scratch_address():
    """The address of the buffer (its count, then SCRATCH_DOUBLES doubles)."""
    return int(_cast("intptr_t", _scratch))


def fill_values_small(seq):
    n = len(seq)
    if n > SCRATCH_DOUBLES:
        return False
    _scratch[0] = n
    return _fill_values(seq, _scratch_data, n)


def fill_points_small(seq):
    n = len(seq)
    if 2 * n > SCRATCH_DOUBLES:
        return False
    _scratch[0] = n
    return _fill_points(seq, _scratch_data, n)


def values_list_small():
    return _unpack(_scratch_data, int(_scratch[0]))


def points_list_small():
    return _pairs_from(_scratch_data, int(_scratch[0]))


def collect():
    """A full collection, then a few steps of Python code, which let the interpreter run the
    pending release of the extension objects found dead. Returns the size in bytes of the
    collector's heap outside the nursery after the collection (0 if it cannot be had)."""
    gc.collect()
    n = 0
    for _ in range(10):
        n += 1
    try:
        stats = gc._get_stats()  # PyPy's raw figures (gc.get_stats() formats them as text)
        return int(stats.total_arena_memory) + int(stats.total_rawmalloced_memory)
    except Exception:
        return 0

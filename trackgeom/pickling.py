"""Pickling and copying of trackgeom objects, by choice, and a batch format for many paths.

trackgeom objects refuse to be pickled or copied by default (TypeError "cannot pickle 'Path2D'
object"): a native value has no standard serialised form, and a silent partial copy would be
worse than none. Importing this module registers reducers with :mod:`copyreg`, the standard
mechanism that :mod:`pickle`, :mod:`copy`, :mod:`multiprocessing`, :mod:`concurrent.futures`
and Dask all consult::

    import trackgeom.pickling  # noqa: F401  (registers the reducers)

After that:

- a ``Path2D`` round-trips exactly: its points, its x and y coordinates (also when they have
  different lengths) and its associated values, bit for bit and in handle order, so handles stay
  valid. The derived quantities (path length, orientation, ...) are recomputed on first use, to
  the same values;
- ``InterpolationMethod`` and ``ElasticBandMethod`` members come back as the very same member
  objects, ``ResamplingMethod`` values as equal values of the same variant class;
- a ``FatalError`` pickles, and comes back as ``FatalError`` with its message and attributes.

Which pools bring a worker's ``FatalError`` back to the caller:

- :class:`concurrent.futures.ProcessPoolExecutor` and ``ThreadPoolExecutor`` do, as
  ``FatalError``: they hand back every exception of a task;
- :class:`multiprocessing.pool.Pool` and :class:`multiprocessing.pool.ThreadPool` catch only
  ``Exception``: a ``FatalError`` ends the worker, its task is lost and ``map`` waits for ever.
  Wrap the task with :func:`carry_fatal_error`: the process pool then raises ``FatalError`` in the
  caller, the thread pool :class:`FatalErrorInWorker` (an ``Exception`` whose cause is the
  ``FatalError``)::

      with multiprocessing.Pool() as pool:
          results = pool.map(carry_fatal_error(work), batches)

- with Dask, read a failed task's error with ``future.exception()``: Dask's client waits for ever
  in ``future.result()`` when the error is not an ``Exception`` subclass, as ``FatalError`` is not.

Coordinates and values travel as raw little-endian float64 bytes, never as one Python object per
point, so pickling a path costs about what pickling its arrays costs. Unpickling imports this
module, so a receiving process is registered as well; a worker that sends paths or errors back
must have imported it (a process forked after the import inherits the registration).

Many small paths are better sent as one batch: :func:`pack_paths` packs them into one (N, 2)
coordinates array plus offsets (the ragged layout of ``shapely.to_ragged_array`` for line
strings) with their associated values, and :func:`unpack_paths` rebuilds them. The batch format
needs NumPy; pickling single objects does not. :func:`unpack_paths` takes offsets of any integer
type and coordinates and values of any real type, and refuses (TypeError, ValueError) what would
not give back exactly the paths described: offsets that do not rise from 0 to the number of
points, and numbers that float64 cannot hold exactly.
"""

from __future__ import annotations

import copyreg
import sys
from array import array
from collections.abc import Callable, Iterable, Sequence
from typing import Any, NamedTuple, SupportsInt, cast

from . import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod
from .errors import FatalError

try:
    import numpy as np
    import numpy.typing as npt
except ImportError:  # NumPy is optional for trackgeom; only the batch format needs it
    _HAVE_NUMPY = False
else:
    _HAVE_NUMPY = True

__all__ = ["FatalErrorInWorker", "PathBatch", "carry_fatal_error", "pack_paths", "unpack_paths"]

_LITTLE_ENDIAN = sys.byteorder == "little"

# ---- raw float64 payloads ------------------------------------------------------------------------


def _encode(values: Any) -> bytes:
    """Little-endian float64 bytes of a float64 array (or, without NumPy, of a list of floats)."""
    if _HAVE_NUMPY:
        return np.asarray(values, dtype="<f8").tobytes()
    packed = array("d", values)
    if not _LITTLE_ENDIAN:
        packed.byteswap()
    return packed.tobytes()


def _decode(payload: bytes) -> Sequence[float]:
    """The float64 values of `payload`, as a buffer the Path2D conversions read without a copy
    per item."""
    if _LITTLE_ENDIAN:
        return memoryview(payload).cast("d")
    values = array("d")
    values.frombytes(payload)
    values.byteswap()
    return values


# ---- Path2D --------------------------------------------------------------------------------------


def _associated_value_arrays(path: Path2D) -> list[Any]:
    """Every associated value sequence of `path`, in handle order."""
    sequences: list[Any] = []
    read = path.associated_value_np if _HAVE_NUMPY else path.associated_values
    while True:
        values = read(len(sequences))
        if values is None:
            return sequences
        sequences.append(values)


def _reduce_path(
    path: Path2D,
) -> tuple[Callable[..., Path2D], tuple[bytes, bytes, tuple[bytes, ...]]]:
    x: Any
    y: Any
    if _HAVE_NUMPY:
        x, y = path.x_np, path.y_np
    else:
        x, y = path.x, path.y
    values = tuple(_encode(v) for v in _associated_value_arrays(path))
    return _path, (_encode(x), _encode(y), values)


def _path(x: bytes, y: bytes, values: tuple[bytes, ...]) -> Path2D:
    """Rebuilds a pickled path: coordinates as stored (the points pair them up), then the
    associated value sequences in handle order."""
    path = Path2D(x=_decode(x), y=_decode(y))
    for sequence in values:
        path.add_associated_values(_decode(sequence))
    return path


# ---- selectors -----------------------------------------------------------------------------------


def _member_names(cls: type) -> dict[int, str]:
    return {int(cast(SupportsInt, v)): name for name, v in vars(cls).items() if type(v) is cls}


_INTERPOLATION_NAMES = _member_names(InterpolationMethod)
_ELASTIC_BAND_NAMES = _member_names(ElasticBandMethod)


# Members are pickled by name as attributes of their class, which pickle finds in the trackgeom
# module: loading gives the very same member object (and needs nothing from this module).
def _reduce_interpolation_method(
    member: InterpolationMethod,
) -> tuple[Callable[[object, str], Any], tuple[type, str]]:
    return getattr, (InterpolationMethod, _INTERPOLATION_NAMES[int(member)])


def _reduce_elastic_band_method(
    member: ElasticBandMethod,
) -> tuple[Callable[[object, str], Any], tuple[type, str]]:
    return getattr, (ElasticBandMethod, _ELASTIC_BAND_NAMES[int(member)])


# The variant classes are not attributes of the trackgeom module, so they cannot be pickled by
# reference; their values are rebuilt through these functions.
def _by_number_points(number_points: int) -> Any:
    return ResamplingMethod.by_number_points(number_points)


def _by_sampling_distance(sampling_distance: float, drop_last: bool) -> Any:
    return ResamplingMethod.by_sampling_distance(sampling_distance, drop_last)


def _reduce_by_number_points(value: Any) -> tuple[Callable[[int], Any], tuple[int]]:
    return _by_number_points, (value.number_points,)


def _reduce_by_sampling_distance(
    value: Any,
) -> tuple[Callable[[float, bool], Any], tuple[float, bool]]:
    return _by_sampling_distance, (value.sampling_distance, value.drop_last)


# ---- FatalError ----------------------------------------------------------------------------------
#
# The one FatalError class of the process, from trackgeom.errors (where the extension hands it
# out without a failing call).

_FATAL_ERROR: type[BaseException] | None = FatalError


def _fatal_error(*args: Any) -> BaseException:
    if _FATAL_ERROR is None:  # pragma: no cover -- the extension offered no FatalError
        raise TypeError("trackgeom.pickling: this process has no FatalError class")
    error: BaseException = _FATAL_ERROR(*args)
    return error


def _reduce_fatal_error(
    error: BaseException,
) -> tuple[Callable[..., BaseException], tuple[Any, ...], dict[str, Any] | None]:
    # Like BaseException.__reduce__, with the class replaced by a function that finds it.
    return _fatal_error, error.args, (vars(error) or None)


# ---- registration --------------------------------------------------------------------------------

copyreg.pickle(Path2D, _reduce_path)
copyreg.pickle(InterpolationMethod, _reduce_interpolation_method)
copyreg.pickle(ElasticBandMethod, _reduce_elastic_band_method)
copyreg.pickle(ResamplingMethod.ByNumberPoints, _reduce_by_number_points)
copyreg.pickle(ResamplingMethod.BySamplingDistance, _reduce_by_sampling_distance)
if _FATAL_ERROR is not None:
    copyreg.pickle(_FATAL_ERROR, _reduce_fatal_error)
    # Some tools replace the copyreg entries of exception classes by a wrapper that calls the
    # exception's own __reduce_ex__ and keeps its function (tblib does, to carry tracebacks, for
    # every exception class that exists when it is installed; Dask's distributed installs it).
    # So the class's own reduction names the function that finds the class as well.
    setattr(_FATAL_ERROR, "__reduce__", _reduce_fatal_error)  # noqa: B010 (a class attribute)


# ---- FatalError in pools --------------------------------------------------------------------------
#
# concurrent.futures' pools catch every exception of a task, FatalError included, and hand it to
# the caller. multiprocessing.Pool (and its ThreadPool) catch only Exception: a FatalError ends
# the worker, the task is lost and pool.map() waits for ever. carry_fatal_error() wraps the task so
# that a FatalError leaves it as an ordinary exception (FatalErrorInWorker), which the pool sends
# back; unpickled in the caller's process it becomes the FatalError again.


class FatalErrorInWorker(Exception):
    """A ``FatalError`` on its way out of a task wrapped by :func:`carry_fatal_error`: an ordinary
    exception, so that every pool hands it back. Pickled, it becomes the ``FatalError`` again
    (same message and attributes), so a process pool raises ``FatalError`` in the caller; a thread
    pool, which pickles nothing, raises this exception itself. The original error is its
    ``__cause__`` in the worker."""

    def __reduce__(
        self,
    ) -> tuple[Callable[..., BaseException], tuple[Any, ...], dict[str, Any] | None]:
        return _fatal_error, self.args, (vars(self) or None)


class _CarryingFatalError:
    """The callable :func:`carry_fatal_error` returns; picklable when the wrapped function is."""

    def __init__(self, function: Callable[..., Any]) -> None:
        self.function = function

    def __call__(self, *args: Any, **kwargs: Any) -> Any:
        try:
            return self.function(*args, **kwargs)
        except BaseException as error:  # noqa: B036 -- FatalError is a BaseException
            if not isinstance(error, FatalError):
                raise
            carried = FatalErrorInWorker(*error.args)
            vars(carried).update(vars(error))
            raise carried from error

    def __repr__(self) -> str:
        return f"carry_fatal_error({self.function!r})"


def carry_fatal_error(function: Callable[..., Any]) -> Callable[..., Any]:
    """`function` made safe for :class:`multiprocessing.pool.Pool`: a ``FatalError`` it raises
    reaches the caller of ``map``, ``imap``, ``starmap`` or ``apply_async(...).get()`` as
    ``FatalError`` instead of ending the worker (which leaves the pool waiting for ever for the
    lost task)::

        with multiprocessing.Pool() as pool:
            results = pool.map(carry_fatal_error(work), batches)

    Everything else (results, other exceptions) passes unchanged. Not needed with
    :mod:`concurrent.futures` pools, which carry a ``FatalError`` themselves. With
    :class:`multiprocessing.pool.ThreadPool` the caller gets :class:`FatalErrorInWorker`."""
    return _CarryingFatalError(function)


# ---- batch format --------------------------------------------------------------------------------


class PathBatch(NamedTuple):
    """Many paths in three arrays (the ragged layout of ``shapely.to_ragged_array``).

    - ``coords``: float64, shape (N, 2): the points of all paths, one path after the other;
    - ``offsets``: int64, shape (n + 1,): path i has the points ``coords[offsets[i]:offsets[i + 1]]``
      (``offsets[0]`` is 0 and ``offsets[n]`` is N);
    - ``values``: float64, shape (k, N): the associated values, row h holding handle h of every
      path, aligned with ``coords``; every path of a batch has the same number k of sequences.

    A batch pickles as three arrays, whatever the number of paths.
    """

    coords: npt.NDArray[np.float64]
    offsets: npt.NDArray[np.int64]
    values: npt.NDArray[np.float64] | None


def _require_numpy() -> None:
    if not _HAVE_NUMPY:
        raise ImportError("the batch format of trackgeom.pickling needs NumPy")


def pack_paths(paths: Iterable[Path2D]) -> PathBatch:
    """Packs paths into one :class:`PathBatch`.

    Raises ValueError for a path whose x and y have different lengths (its points would not
    carry all its coordinates: pickle such a path on its own) and for paths that carry different
    numbers of associated value sequences.
    """
    _require_numpy()
    points: list[npt.NDArray[np.float64]] = []
    sequences: list[list[Any]] = []
    count: int | None = None
    for i, path in enumerate(paths):
        p = path.points_np.reshape(-1, 2)  # a path without points has shape (0, 0)
        n = len(p)
        if len(path.x_np) != n or len(path.y_np) != n:
            raise ValueError(
                f"path {i}: x and y have different lengths; a batch holds only paths whose "
                "coordinates are all paired up as points"
            )
        values = _associated_value_arrays(path)
        if count is None:
            count = len(values)
        elif len(values) != count:
            raise ValueError(
                f"path {i} has {len(values)} associated value sequences, the paths before it "
                f"have {count}: every path of a batch needs the same number"
            )
        points.append(p)
        sequences.append(values)

    lengths = np.fromiter((len(p) for p in points), dtype=np.int64, count=len(points))
    offsets = np.zeros(len(points) + 1, dtype=np.int64)
    np.cumsum(lengths, out=offsets[1:])
    coords = np.concatenate(points) if points else np.empty((0, 2))
    values_array = np.empty((count or 0, len(coords)))
    for h in range(count or 0):
        if points:
            np.concatenate([values[h] for values in sequences], out=values_array[h])
    return PathBatch(coords, offsets, values_array)


def _exact_float64(data: Any, field: str) -> Any:
    """`data` as a contiguous float64 array holding exactly its values: TypeError for data that
    are not real numbers (complex, text, dates, objects), ValueError for numbers that float64
    would round (integers beyond 2**53, long doubles with more digits)."""
    array = np.asarray(data)
    if array.dtype.kind not in "biuf":
        raise TypeError(
            f"{field} must hold real numbers (bool, integer or float), not {array.dtype}"
        )
    converted = np.ascontiguousarray(array, dtype=np.float64)
    if array.dtype.itemsize > (4 if array.dtype.kind in "iu" else 8):
        # Wider integers and long doubles: every value must come back unchanged from float64.
        with np.errstate(invalid="ignore", over="ignore"):
            back = converted.astype(array.dtype)
        inexact = back != array
        if array.dtype.kind == "f":
            inexact &= ~(np.isnan(back) & np.isnan(array))
        if np.any(inexact):
            where = tuple(int(i) for i in np.argwhere(inexact)[0])
            raise ValueError(
                f"{field} holds a value that float64 cannot represent exactly: "
                f"{array[where]} at index {where}"
            )
    return converted


def _path_bounds(data: Any, count: int) -> list[int]:
    """The offsets as Python ints, checked: an integer array that starts at 0, never falls and ends
    at `count` (so every offset lies in [0, count]). Compared without arithmetic, so unsigned and
    64-bit offsets cannot wrap around."""
    offsets = np.asarray(data)
    if offsets.dtype.kind not in "iu":
        raise TypeError(f"offsets must be an integer array, not {offsets.dtype}")
    if offsets.ndim != 1 or len(offsets) == 0:
        raise ValueError("offsets must be a one-dimensional integer array holding at least 0")
    if int(offsets[0]) != 0 or int(offsets[-1]) != count or np.any(offsets[1:] < offsets[:-1]):
        raise ValueError("offsets must rise from 0 to the number of points without falling")
    bounds: list[int] = offsets.tolist()
    return bounds


def unpack_paths(batch: PathBatch) -> list[Path2D]:
    """The paths of a :class:`PathBatch`, in order, each with its associated values (handles 0 to
    k - 1). ``batch.values`` may also be None (no associated values).

    Raises TypeError when offsets are not integers or coordinates and values are not real numbers,
    and ValueError when the three arrays do not fit together (shapes; offsets that do not rise from
    0 to the number of points) or hold numbers that float64 cannot represent exactly."""
    _require_numpy()
    coords = _exact_float64(batch.coords, "coords")
    if coords.ndim != 2 or coords.shape[1] != 2:
        raise ValueError(f"coords must have shape (N, 2), not {coords.shape}")
    bounds = _path_bounds(batch.offsets, len(coords))
    if batch.values is None:
        values = np.empty((0, len(coords)))
    else:
        values = _exact_float64(batch.values, "values")
        if values.ndim != 2 or values.shape[1] != len(coords):
            raise ValueError(f"values must have shape (k, {len(coords)}), not {values.shape}")

    rows: list[Any] = list(values)
    paths = []
    for start, end in zip(bounds, bounds[1:]):
        path = Path2D(points=coords[start:end])
        for row in rows:
            path.add_associated_values(row[start:end])
        paths.append(path)
    return paths

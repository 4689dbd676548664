"""Pickling and copying: refused by default, exact with trackgeom.pickling; the batch format;
FatalError across a process boundary."""

import concurrent.futures
import copy
import math
import multiprocessing
import multiprocessing.pool
import pickle
import struct
import subprocess
import sys
import tempfile
import textwrap

import numpy as np
import pytest

from trackgeom import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod
from trackgeom.pickling import (
    FatalErrorInWorker,
    PathBatch,
    carry_fatal_error,
    pack_paths,
    unpack_paths,
)

# A NaN with a payload: a round trip through Python floats formatted as text would lose it.
NAN_PAYLOAD = struct.unpack("<d", struct.pack("<Q", 0x7FF8_0000_0000_0123))[0]


def with_values(path, *sequences):
    for values in sequences:
        path.add_associated_values(values)
    return path


def path_kinds():
    """Paths as users make them: from points, from coordinates (also of unequal lengths), empty,
    with awkward floats, with associated values, and derived by an operation."""
    lane = with_values(
        Path2D(points=[[0, 0], [1, 0.5], [2, 0.25], [3, 1]]), [10, 11, 12, 13], [0, -1, 2.5, 1e-300]
    )
    return {
        "points": Path2D(points=[[0, 0], [1, 0], [2, 1]]),
        "x longer than y": Path2D(x=[0.0, 1.0, 2.0, 3.0], y=[5.0, 6.0]),
        "y longer than x": with_values(Path2D(x=[0.0], y=[1.0, 2.0, 3.0]), [7.0]),
        "empty": Path2D(points=[]),
        "empty with an empty sequence": with_values(Path2D(points=[]), []),
        "awkward floats": with_values(
            Path2D(
                x=[-0.0, NAN_PAYLOAD, math.inf, 5e-324, -1.7976931348623157e308],
                y=[0.1, -math.inf, 0, 1, 2],
            ),
            [NAN_PAYLOAD, -0.0, 1, 2, 3],
        ),
        "values": lane,
        "resampled": lane.resampled_path(
            ResamplingMethod.by_number_points(9), InterpolationMethod.Cubic
        ),
    }


def value_arrays(path):
    arrays, handle = [], 0
    while (values := path.associated_value_np(handle)) is not None:
        arrays.append(values)
        handle += 1
    return arrays


def assert_same_path(copied, original):
    """Bit for bit: points, x, y and every associated value sequence in handle order."""
    assert type(copied) is Path2D and copied is not original
    for name in ("points_np", "x_np", "y_np"):
        a, b = getattr(copied, name), getattr(original, name)
        assert a.shape == b.shape and a.tobytes() == b.tobytes(), name
    mine, theirs = value_arrays(copied), value_arrays(original)
    assert [v.tobytes() for v in mine] == [v.tobytes() for v in theirs]
    assert copied.associated_values(len(theirs)) is None


COPIERS = {
    "pickle protocol 0": lambda o: pickle.loads(pickle.dumps(o, protocol=0)),
    "pickle protocol 2": lambda o: pickle.loads(pickle.dumps(o, protocol=2)),
    "pickle highest": lambda o: pickle.loads(pickle.dumps(o, protocol=pickle.HIGHEST_PROTOCOL)),
    "copy": copy.copy,
    "deepcopy": copy.deepcopy,
}


@pytest.mark.parametrize("copier", COPIERS.values(), ids=COPIERS.keys())
@pytest.mark.parametrize("kind", path_kinds().keys())
def test_path_round_trip(kind, copier):
    original = path_kinds()[kind]
    copied = copier(original)
    assert_same_path(copied, original)
    # The copy is a path of its own: adding values to it leaves the original alone.
    handle = copied.add_associated_values([1.0] * len(copied.points))
    assert original.associated_values(handle) is None


@pytest.mark.parametrize("copier", COPIERS.values(), ids=COPIERS.keys())
def test_selectors_round_trip(copier):
    for member in (
        InterpolationMethod.Cubic,
        InterpolationMethod.Linear,
        ElasticBandMethod.SquareBounds,
        ElasticBandMethod.OrthogonalBounds,
    ):
        assert copier(member) is member
    for value in (
        ResamplingMethod.by_number_points(0),
        ResamplingMethod.by_number_points(2**64 - 1),
        ResamplingMethod.ByNumberPoints(7),
        ResamplingMethod.by_sampling_distance(0.5),
        ResamplingMethod.by_sampling_distance(-0.0, False),
    ):
        copied = copier(value)
        assert type(copied) is type(value) and copied == value
    nan_distance = copier(ResamplingMethod.by_sampling_distance(math.nan, False))
    assert math.isnan(nan_distance.sampling_distance) and nan_distance.drop_last is False


def run_python(code):
    """Runs `code` in a fresh interpreter (outside the source tree); returns (stdout, stderr)."""
    result = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=120,
        cwd=tempfile.gettempdir(),
    )
    assert result.returncode == 0, result.stderr
    return result.stdout, result.stderr


def test_refused_by_default_and_silent_opt_in(fatal_error):
    # A FatalError pickled here, loaded in a process where the class does not exist yet.
    payload = pickle.dumps(fatal_error("from elsewhere"))
    out, err = run_python(
        f"""
        import copy, pickle
        import trackgeom
        from trackgeom import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod

        objects = [Path2D(points=[[0, 0], [1, 0]]), InterpolationMethod.Cubic, ElasticBandMethod.OrthogonalBounds,
                   ResamplingMethod.by_number_points(3), ResamplingMethod.by_sampling_distance(1.0)]
        for obj in objects:
            for how in (pickle.dumps, lambda o: pickle.dumps(o, 0), copy.copy, copy.deepcopy):
                try:
                    how(obj)
                    print("no error")
                except TypeError as e:
                    print(e)
        import trackgeom.pickling
        print(pickle.loads(pickle.dumps(objects[0])).points)
        print(hasattr(trackgeom, "FatalError"), trackgeom.__all__)
        received = pickle.loads({payload!r})
        try:
            Path2D(points=[[0, 0], [1, 0]]).resampled_path(ResamplingMethod.by_number_points(0))
        except BaseException as e:
            print(type(received) is type(e), received.args)
        """
    )
    lines = out.splitlines()
    names = [
        "Path2D",
        "InterpolationMethod",
        "ElasticBandMethod",
        "ResamplingMethod_ByNumberPoints",
        "ResamplingMethod_BySamplingDistance",
    ]
    assert lines[:20] == [f"cannot pickle '{name}' object" for name in names for _ in range(4)]
    assert lines[20] == "[[0.0, 0.0], [1.0, 0.0]]"
    assert (
        lines[21]
        == "False ['Path2D', 'ResamplingMethod', 'InterpolationMethod', 'ElasticBandMethod']"
    )
    assert lines[22] == "True ('from elsewhere',)"
    # Only the deliberate failure at the end wrote its diagnostic: the opt-in printed nothing.
    assert err.count("\n") == 1 and INDEX_0 in err


# ---- across processes ----------------------------------------------------------------------------

INDEX_0 = "index out of bounds: the len is 0 but the index is 0"


def fail_in_worker():
    Path2D(points=[[0, 0], [1, 0]]).resampled_path(ResamplingMethod.by_number_points(0))


def resample_in_worker(path, method, interpolation):
    return path.resampled_path(method, interpolation), method, interpolation


@pytest.mark.parametrize("start_method", ["fork", "spawn"])
def test_process_pool(start_method, fatal_error):
    if start_method not in multiprocessing.get_all_start_methods():
        pytest.skip(f"no {start_method} start method here")
    if start_method != "fork" and sys.implementation.name == "pypy" and sys.version_info < (3, 10):
        pytest.skip(
            "PyPy 3.9's ProcessPoolExecutor fails to start workers except by fork "
            "(AttributeError: _adjust_process_count)"
        )
    path = path_kinds()["values"]
    context = multiprocessing.get_context(start_method)
    with concurrent.futures.ProcessPoolExecutor(max_workers=1, mp_context=context) as pool:
        failed = pool.submit(fail_in_worker)
        resampled = pool.submit(
            resample_in_worker,
            path,
            ResamplingMethod.by_sampling_distance(0.5),
            InterpolationMethod.Linear,
        )
        with pytest.raises(BaseException) as info:
            failed.result()
        result, method, interpolation = resampled.result()

    assert type(info.value) is fatal_error and str(info.value) == INDEX_0
    assert not isinstance(info.value, Exception)
    expected = path.resampled_path(
        ResamplingMethod.by_sampling_distance(0.5), InterpolationMethod.Linear
    )
    assert_same_path(result, expected)
    assert (
        method == ResamplingMethod.by_sampling_distance(0.5)
        and interpolation is InterpolationMethod.Linear
    )


def resample_two_points(n):
    """A path of n points, or FatalError for n = 0."""
    return (
        Path2D(points=[[0, 0], [1, 0]]).resampled_path(ResamplingMethod.by_number_points(n)).points
    )


@pytest.mark.parametrize("start_method", ["fork", "spawn"])
def test_multiprocessing_pool_carries_fatal_error_when_asked(start_method, fatal_error):
    # multiprocessing.Pool loses a task whose worker raises anything but an Exception; wrapped, the
    # FatalError comes back as itself. (Every wait is bounded: a lost task would hang the suite.)
    if start_method not in multiprocessing.get_all_start_methods():
        pytest.skip(f"no {start_method} start method here")
    work = carry_fatal_error(resample_two_points)
    with multiprocessing.get_context(start_method).Pool(1) as pool:
        assert pool.map_async(work, [2, 3]).get(60) == [
            [[0.0, 0.0], [1.0, 0.0]],
            [[0.0, 0.0], [0.5, 0.0], [1.0, 0.0]],
        ]
        with pytest.raises(BaseException) as info:
            pool.map_async(work, [2, 0, 3]).get(60)
        with pytest.raises(ValueError, match="invalid literal"):  # other errors pass unchanged
            pool.apply_async(carry_fatal_error(int), ("x",)).get(60)
        assert pool.starmap_async(work, [(2,)]).get(60) == [[[0.0, 0.0], [1.0, 0.0]]]
    assert type(info.value) is fatal_error and str(info.value) == INDEX_0


def test_thread_pool_gets_the_carrier(fatal_error):
    # A thread pool pickles nothing: the wrapped error arrives as the ordinary exception that
    # carries it, with the FatalError as its cause.
    with multiprocessing.pool.ThreadPool(1) as pool:
        with pytest.raises(FatalErrorInWorker) as info:
            pool.apply_async(carry_fatal_error(resample_two_points), (0,)).get(60)
    assert info.value.args == (INDEX_0,) and type(info.value.__cause__) is fatal_error
    assert type(pickle.loads(pickle.dumps(info.value))) is fatal_error


def test_fatal_error_keeps_message_and_attributes(fatal_error):
    error = fatal_error("a message")
    error.detail = 42
    # Tools that wrap an exception's own reduction (tblib, which Dask installs) get the same.
    rebuild, args, state = error.__reduce_ex__(3)[:3]
    wrapped = pickle.loads(pickle.dumps(rebuild))(*args)
    wrapped.__dict__.update(state)
    for copied in (pickle.loads(pickle.dumps(error)), copy.copy(error), wrapped):
        assert type(copied) is fatal_error and copied.args == ("a message",) and copied.detail == 42


# ---- batch format --------------------------------------------------------------------------------


def test_batch_round_trip():
    lane = path_kinds()["values"]
    paths = [
        lane,
        lane.resampled_path(ResamplingMethod.by_number_points(7)),
        with_values(Path2D(points=[]), [], []),
        with_values(Path2D(points=[[5, 6]]), [1], [2]),
    ]
    batch = pack_paths(paths)
    assert batch.coords.shape == (4 + 7 + 0 + 1, 2) and batch.coords.dtype == np.float64
    assert batch.offsets.tolist() == [0, 4, 11, 11, 12]
    assert batch.values.shape == (2, 12)
    assert batch.values[:, 11].tolist() == [1.0, 2.0]

    for received in (batch, pickle.loads(pickle.dumps(batch))):
        unpacked = unpack_paths(received)
        assert len(unpacked) == len(paths)
        for copied, original in zip(unpacked, paths):
            assert_same_path(copied, original)

    empty = pack_paths([])
    assert (
        empty.coords.shape == (0, 2) and empty.offsets.tolist() == [0] and unpack_paths(empty) == []
    )
    # Coordinates from elsewhere (a ragged array of line strings) need no values.
    plain = unpack_paths(PathBatch(np.arange(6.0).reshape(3, 2), np.array([0, 1, 3]), None))
    assert [p.points for p in plain] == [[[0.0, 1.0]], [[2.0, 3.0], [4.0, 5.0]]]
    assert plain[1].associated_values(0) is None


@pytest.mark.parametrize(
    "call, message",
    [
        (
            lambda: pack_paths([Path2D(x=[0.0, 1.0], y=[0.0])]),
            "path 0: x and y have different lengths",
        ),
        (
            lambda: pack_paths(
                [Path2D(points=[[0, 0]]), with_values(Path2D(points=[[0, 0]]), [1])]
            ),
            "path 1 has 1 associated value sequences, the paths before it have 0",
        ),
        (
            lambda: unpack_paths(PathBatch(np.zeros((3, 3)), np.array([0, 3]), None)),
            "coords must have shape",
        ),
        (
            lambda: unpack_paths(PathBatch(np.zeros((3, 2)), np.array([0, 2]), None)),
            "offsets must rise",
        ),
        (
            lambda: unpack_paths(PathBatch(np.zeros((3, 2)), np.array([0, 2, 1, 3]), None)),
            "offsets must rise",
        ),
        (
            lambda: unpack_paths(PathBatch(np.zeros((3, 2)), np.array([0, 3]), np.zeros((1, 2)))),
            "values must have shape (k, 3)",
        ),
    ],
)
def test_batch_errors(call, message):
    with pytest.raises(ValueError) as info:
        call()
    assert message in str(info.value)


RISE = "offsets must rise from 0 to the number of points without falling"
INEXACT = "cannot represent exactly"


@pytest.mark.parametrize(
    "coords, offsets, values, error, message",
    [
        # Offsets checked whatever their integer type, without arithmetic that could wrap around.
        (np.zeros((10, 2)), np.array([0, 5, 3, 10], dtype=np.uint64), None, ValueError, RISE),
        (np.zeros((10, 2)), np.array([0, 2**64 - 1, 10], dtype=np.uint64), None, ValueError, RISE),
        (np.zeros((10, 2)), np.array([0, 100, -100, 10], dtype=np.int8), None, ValueError, RISE),
        (np.zeros((10, 2)), np.array([0, 2**63 - 1, -(2**63), 10]), None, ValueError, RISE),
        (np.zeros((10, 2)), np.array([0, 10, 11], dtype=np.uint16), None, ValueError, RISE),
        (np.zeros((10, 2)), np.array([1, 10], dtype=np.uint32), None, ValueError, RISE),
        (
            np.zeros((10, 2)),
            np.array([[0, 10]]),
            None,
            ValueError,
            "offsets must be a one-dimensional",
        ),
        (
            np.zeros((3, 2)),
            np.array([0.0, 3.0]),
            None,
            TypeError,
            "offsets must be an integer array, not float64",
        ),
        (
            np.zeros((3, 2)),
            np.array([0, 3], dtype="m8[ns]"),
            None,
            TypeError,
            "offsets must be an integer array, not timedelta64[ns]",
        ),
        (
            np.zeros((3, 2)),
            np.array([False, True]),
            None,
            TypeError,
            "offsets must be an integer array, not bool",
        ),
        # Coordinates and values: real numbers, held exactly by float64.
        (np.zeros((2, 2), dtype=complex), [0, 2], None, TypeError, "coords must hold real numbers"),
        (np.zeros((2, 2)), [0, 2], np.array([[1j, 0]]), TypeError, "values must hold real numbers"),
        (np.array([["0", "1"]]), [0, 1], None, TypeError, "coords must hold real numbers"),
        (
            np.array([[0.5, None]], dtype=object),
            [0, 1],
            None,
            TypeError,
            "coords must hold real numbers",
        ),
        (
            np.array([[0, 2**53 + 1]]),
            [0, 1],
            None,
            ValueError,
            f"coords holds a value that float64 {INEXACT}: 9007199254740993 at index (0, 1)",
        ),
        (
            np.zeros((2, 2)),
            [0, 2],
            np.array([[0, 2**64 - 1]], dtype=np.uint64),
            ValueError,
            f"values holds a value that float64 {INEXACT}: 18446744073709551615 at index (0, 1)",
        ),
    ],
)
def test_batch_refusals(coords, offsets, values, error, message):
    with pytest.raises(error) as info:
        unpack_paths(PathBatch(coords, offsets, values))
    assert message in str(info.value)


def test_batch_of_other_exact_types():
    # Integer and narrower float types whose values float64 holds exactly are taken as they are,
    # large powers of two included; long doubles when they hold nothing float64 would round.
    coords = np.array([[0, 2**60], [-(2**53), 7]], dtype=np.int64)
    offsets = np.array([0, 1, 2], dtype=np.uint64)
    values = np.array([[0.1, np.nan]], dtype=np.float32)
    paths = unpack_paths(PathBatch(coords, offsets, values))
    assert [p.points for p in paths] == [[[0.0, 2.0**60]], [[-(2.0**53), 7.0]]]
    assert paths[0].associated_values(0) == [float(np.float32(0.1))]
    assert math.isnan(paths[1].associated_values(0)[0])
    long = np.array([[0.5, -3.0]], dtype=np.longdouble)
    assert unpack_paths(PathBatch(long, [0, 1], None))[0].points == [[0.5, -3.0]]
    if np.finfo(np.longdouble).nmant > np.finfo(np.float64).nmant:
        finer = long + np.longdouble(2.0) ** -60
        with pytest.raises(ValueError, match=f"coords holds a value that float64 {INEXACT}"):
            unpack_paths(PathBatch(finer, [0, 1], None))

"""Fuzzing: the constructor and every method with random and hostile arguments (property-based,
with hypothesis), and every method on awkward paths (seeded random rounds).

Whatever the arguments, a call returns or raises one of the ordinary exceptions (or FatalError,
or whatever a hostile argument's own hook raised), never crashes, and leaves the path as it was:
its points, coordinates and associated values, and caches that agree with a fresh path's.

Brief by default; longer on demand: TRACKGEOM_FUZZ_EXAMPLES=20000 (examples per test) and
TRACKGEOM_ROBUSTNESS_SEEDS=3000 (seeded rounds). The number of calls the property-based tests
made and the time taken are written to standard error at the end of the module.
"""

import math
import os
import random
import sys
import time

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from helpers import PATH_PROPERTIES

from trackgeom import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod

EXAMPLES = int(os.environ.get("TRACKGEOM_FUZZ_EXAMPLES", "100"))
LONG = "TRACKGEOM_FUZZ_EXAMPLES" in os.environ

FUZZ = settings(
    max_examples=EXAMPLES,
    deadline=None,
    derandomize=not LONG,  # the brief run is the same every time
    database=None,
    suppress_health_check=list(HealthCheck),
)


class Hostile(Exception):
    """Raised by the hostile objects' own hooks: passing it through is correct."""


# IndexError only as a hostile __getitem__'s own (it ends iteration of a sequence).
ALLOWED = (
    TypeError,
    ValueError,
    OverflowError,
    MemoryError,
    RuntimeError,
    KeyboardInterrupt,
    Hostile,
    IndexError,
)

STATS = {"calls": 0, "seconds": 0.0}


def call_checked(fn, *args, **kwargs):
    STATS["calls"] += 1
    try:
        return fn(*args, **kwargs)
    except ALLOWED:
        return None
    except BaseException as e:  # FatalError: a reported internal failure
        if type(e).__name__ != "FatalError":
            raise
        return None


@pytest.fixture(scope="module", autouse=True)
def report():
    start = time.perf_counter()
    yield
    STATS["seconds"] = time.perf_counter() - start
    sys.__stderr__.write(
        f"\nfuzz: {STATS['calls']} calls in {STATS['seconds']:.1f} s "
        f"({EXAMPLES} examples per test)\n"
    )


# ---- hostile objects -------------------------------------------------------------------------


class RaisingFloat:
    def __init__(self, error):
        self.error = error

    def __float__(self):
        raise self.error("from __float__")


class RaisingFloatWithIndex(RaisingFloat):
    def __index__(self):
        return 1


class Index:
    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


class BigFloat(float):
    def __float__(self):
        return 1e308


class LyingSequence:
    """Claims one length, yields another number of items, optionally raising on the way."""

    def __init__(self, items, claimed, error=None, at=None):
        self.items, self.claimed, self.error, self.at = items, claimed, error, at

    def __len__(self):
        if isinstance(self.claimed, type):
            raise self.claimed("from __len__")
        return self.claimed

    def __getitem__(self, i):
        if self.error is not None and i == self.at:
            raise self.error("from __getitem__")
        return self.items[i]


class Reentrant:
    """Uses the path being converted from inside a conversion hook."""

    target = None

    def __float__(self):
        p = Reentrant.target
        if p is not None:
            p.points
            p.add_associated_values([0.0] * len(p.x))  # exclusive: refused while borrowed
        return 0.5


errors = st.sampled_from([Hostile, TypeError, ValueError, OverflowError, MemoryError, IndexError])

special_floats = st.sampled_from(
    [
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.5,
        3.0,
        1e-300,
        1e300,
        1e308,
        -1e308,
        math.inf,
        -math.inf,
        math.nan,
        5e-324,
        2.0**47,
        2.0**53,
    ]
)
numbers = st.one_of(
    special_floats,
    st.floats(allow_nan=True, allow_infinity=True),
    st.integers(min_value=-(2**70), max_value=2**70),
    st.booleans(),
    st.sampled_from(
        [np.float64(1.5), np.float32(2.5), np.int64(-3), np.bool_(True), BigFloat(0.25), Index(2)]
    ),
)
hostile_scalars = st.one_of(
    errors.map(RaisingFloat),
    errors.map(RaisingFloatWithIndex),
    st.just(Reentrant()),
    st.sampled_from([None, "1.0", b"1", "", object(), [], {}, set(), 1j, Index(-1), Index(2**70)]),
)
scalars = st.one_of(numbers, numbers, hostile_scalars)

point_lists = st.lists(st.tuples(scalars, scalars).map(list), max_size=12)


def released_view():
    v = memoryview(np.zeros(3))
    np.asarray(v)  # seen by native code while alive
    v.release()
    return v


def as_numpy(rows, layout):
    try:
        a = np.array(rows, dtype=float).reshape(-1, 2) if rows else np.zeros((0, 2))
    except Exception:
        return rows
    if layout == "fortran":
        return np.asfortranarray(a)
    if layout == "strided":
        return np.repeat(a, 2, axis=0)[::2]
    if layout == "float32":
        with np.errstate(over="ignore"):
            return a.astype(np.float32)
    if layout == "transposed":
        return a.T
    if layout == "big-endian":
        return a.astype(">f8")
    return a


sequences_of_points = st.one_of(
    point_lists,
    st.tuples(
        point_lists,
        st.sampled_from(["c", "fortran", "strided", "float32", "transposed", "big-endian"]),
    ).map(lambda t: as_numpy(*t)),
    st.tuples(
        point_lists,
        st.one_of(st.integers(-3, 20), errors),
        st.one_of(st.none(), errors),
        st.integers(0, 5),
    ).map(lambda t: LyingSequence(t[0], t[1], t[2], t[3])),
    st.sampled_from(["ab", b"ab", 5, None, {1: 2}, {(0, 0)}, (p for p in [[0, 0]])]),
    st.builds(released_view),
)
value_lists = st.one_of(
    st.lists(scalars, max_size=12),
    st.lists(special_floats, max_size=12).map(lambda v: np.array(v)),
    st.lists(special_floats, max_size=12).map(lambda v: np.array(v)[::-1]),
    st.tuples(
        st.lists(scalars, max_size=12),
        st.one_of(st.integers(-3, 20), errors),
        st.one_of(st.none(), errors),
        st.integers(0, 5),
    ).map(lambda t: LyingSequence(t[0], t[1], t[2], t[3])),
    st.sampled_from(["ab", 5, None, {1: 2.0}]),
    st.builds(released_view),
)
points = st.one_of(
    st.tuples(scalars, scalars).map(list), sequences_of_points, st.lists(scalars, max_size=3)
)
selectors = st.one_of(
    st.sampled_from(
        [
            InterpolationMethod.Linear,
            InterpolationMethod.Cubic,
            ElasticBandMethod.SquareBounds,
            ElasticBandMethod.OrthogonalBounds,
        ]
    ),
    st.integers(0, 60).map(ResamplingMethod.by_number_points),
    st.tuples(st.sampled_from([0.3, 1.0, 7.0, -2.0, 0.0, math.nan, 1e-9]), st.booleans()).map(
        lambda t: ResamplingMethod.by_sampling_distance(*t)
    ),
)
anything = st.one_of(scalars, points, selectors, value_lists)

# Ordinary paths, to call the methods on (built without hostile input: the constructor has its
# own property below).
plain_coordinate = st.one_of(st.floats(-50, 50), special_floats)
paths = st.tuples(
    st.lists(st.tuples(plain_coordinate, plain_coordinate).map(list), max_size=25),
    st.lists(st.lists(special_floats, min_size=0, max_size=30), max_size=2),
)

METHODS = {
    "index_from_point": [points, scalars],
    "path_length_from_point": [points, scalars],
    "sub_path": [st.one_of(st.none(), points), st.one_of(st.none(), points), scalars],
    "add_associated_values": [value_lists],
    "associated_values": [scalars],
    "associated_value_np": [scalars],
    "resampled_path": [selectors, selectors, scalars],
    "smoothed_path_elastic_band": [scalars, selectors],
    "smoothed_path_chaikin": [st.one_of(st.integers(0, 4), scalars)],
    "compute_circle_fit_curvature": [scalars],
    "find_circle_segments": [
        st.one_of(st.integers(0, 30), scalars),
        st.one_of(st.integers(0, 30), scalars),
        scalars,
    ],
    "detect_corrupted_point_order": [scalars],
    "repair_corrupted_point_order": [scalars],
}


def method_calls():
    """(method name, positional args, keyword args), with some arguments given by keyword, some
    missing, some extra, and now and then a keyword nobody knows."""

    def one(name):
        strategies = METHODS[name]
        return st.tuples(
            st.just(name),
            st.tuples(*strategies),
            st.integers(0, len(strategies)),
            st.integers(-1, 1),
            st.sampled_from(
                [{}, {}, {}, {"epsilon2": 1}, {"self": 1}, {"\udc80": 1}, {"points\x00": 1}]
            ),
        )

    return st.one_of(*[one(name) for name in METHODS])


def snapshot(path):
    return repr((path.points, path.x, path.y, [path.associated_values(i) for i in range(4)]))


def same(a, b):
    return np.array_equal(np.asarray(a, dtype=float), np.asarray(b, dtype=float), equal_nan=True)


def check_caches(path):
    fresh = Path2D(x=path.x, y=path.y)
    for name in [
        "path_length_per_point_np",
        "orientation_np",
        "unit_tangent_vector_np",
        "curvature_np",
    ]:
        assert same(getattr(path, name), getattr(fresh, name)), name


def build(points_list, values):
    path = Path2D(points=points_list)
    for v in values:
        if len(v) == len(points_list):
            path.add_associated_values(v)
    return path


@FUZZ
@given(
    st.lists(st.tuples(st.sampled_from(["points", "x", "y", "bogus"]), anything), max_size=4),
    st.lists(anything, max_size=4),
)
def test_constructor(kwargs, args):
    result = call_checked(Path2D, *args, **dict(kwargs))
    if result is not None:
        repr(result)
        for name in PATH_PROPERTIES:
            call_checked(getattr, result, name)
        check_caches(result)


@FUZZ
@given(paths, st.lists(method_calls(), min_size=1, max_size=6))
def test_methods(path_data, calls):
    path = build(*path_data)
    Reentrant.target = path
    try:
        before = snapshot(path)
        for name, args, keyword_from, extra, unknown in calls:
            args = list(args)
            # Leave off or add positional arguments, give some by keyword.
            if extra < 0 and args:
                args.pop()
            elif extra > 0:
                args.append(0.5)
            params = list(METHODS[name])
            keywords = {}
            names = {
                "index_from_point": ["point", "epsilon"],
                "path_length_from_point": ["point", "epsilon"],
                "sub_path": ["start", "end", "epsilon"],
                "add_associated_values": ["values"],
                "associated_values": ["handle"],
                "associated_value_np": ["handle"],
                "resampled_path": ["resampling_method", "resampling_type", "epsilon"],
                "smoothed_path_elastic_band": ["max_deviation", "method"],
                "smoothed_path_chaikin": ["num_iterations"],
                "compute_circle_fit_curvature": ["max_rmse"],
                "find_circle_segments": ["start", "end", "max_rmse"],
                "detect_corrupted_point_order": ["sus_angle"],
                "repair_corrupted_point_order": ["sus_angle"],
            }[name]
            for i in range(min(keyword_from, len(args), len(params)), min(len(args), len(names))):
                keywords[names[i]] = args[i]
            positional = args[: min(keyword_from, len(args), len(params))]
            keywords.update(unknown)
            result = call_checked(getattr(path, name), *positional, **keywords)
            if isinstance(result, Path2D):
                result.points, result.length, repr(result)
            if name == "add_associated_values" and result is not None:
                before = snapshot(path)  # the one method that changes the path
            assert snapshot(path) == before, name
        for name in PATH_PROPERTIES:
            call_checked(getattr, path, name)
        repr(path)
        check_caches(path)
        assert snapshot(path) == before
    finally:
        Reentrant.target = None


@FUZZ
@given(
    st.sampled_from(
        ["by_number_points", "by_sampling_distance", "ByNumberPoints", "BySamplingDistance"]
    ),
    st.lists(anything, max_size=3),
    st.dictionaries(
        st.sampled_from(["number_points", "sampling_distance", "drop_last", "x"]),
        anything,
        max_size=2,
    ),
)
def test_selector_constructors(name, args, kwargs):
    result = call_checked(getattr(ResamplingMethod, name), *args, **kwargs)
    if result is not None:
        repr(result)
        call_checked(lambda: result == ResamplingMethod.by_number_points(1))
        for attribute in ["number_points", "sampling_distance", "drop_last"]:
            call_checked(getattr, result, attribute, None)


# ---- awkward paths, seeded -------------------------------------------------------------------
# Repeated points, special numbers and coordinate sequences of unequal length, with ordinary
# arguments and special numbers: every call returns or raises an ordinary exception (or
# FatalError) and leaves the path as it was.

SPECIAL = [0.0, -0.0, 1.0, -1.0, 1e-300, 1e300, math.inf, -math.inf, math.nan, 0.5, 3.0]


def awkward_path(rng):
    n = rng.choice([0, 1, 2, 3, 4, 7, 20])
    pts = []
    for _ in range(n):
        if pts and rng.random() < 0.25:
            pts.append(list(pts[-1]))  # repeated point
        elif rng.random() < 0.15:
            pts.append([rng.choice(SPECIAL), rng.choice(SPECIAL)])
        else:
            pts.append([rng.uniform(-10, 10), rng.uniform(-10, 10)])
    if rng.random() < 0.2:
        x = [p[0] for p in pts] + [rng.uniform(-1, 1)]
        path = Path2D(x=x, y=[p[1] for p in pts])
    else:
        path = Path2D(points=pts)
    if rng.random() < 0.5:
        path.add_associated_values([rng.choice(SPECIAL) for _ in pts])
    return path


def calls(rng, n):
    number = lambda: rng.choice(SPECIAL)  # noqa: E731
    point = lambda: [rng.choice(SPECIAL + [rng.uniform(-10, 10)]), rng.uniform(-10, 10)]  # noqa: E731
    return [
        lambda p: p.resampled_path(
            ResamplingMethod.by_number_points(rng.choice([1, 2, 5, 50])),
            rng.choice([InterpolationMethod.Linear, InterpolationMethod.Cubic]),
            number(),
        ),
        lambda p: p.resampled_path(
            ResamplingMethod.by_sampling_distance(
                rng.choice([0.3, 1.0, 7.0, -2.0]), rng.random() < 0.5
            ),
            rng.choice([InterpolationMethod.Linear, InterpolationMethod.Cubic]),
        ),
        lambda p: p.smoothed_path_elastic_band(
            number(),
            rng.choice([ElasticBandMethod.SquareBounds, ElasticBandMethod.OrthogonalBounds]),
        ),
        lambda p: p.smoothed_path_chaikin(rng.choice([0, 1, 3])),
        lambda p: p.index_from_point(point(), number()),
        lambda p: p.path_length_from_point(point(), number()),
        lambda p: p.sub_path(rng.choice([None, point()]), rng.choice([None, point()]), number()),
        lambda p: p.find_circle_segments(rng.randint(0, n + 2), rng.randint(0, n + 4), number()),
        lambda p: p.compute_circle_fit_curvature(number()),
        lambda p: p.detect_corrupted_point_order(number()),
        lambda p: p.repair_corrupted_point_order(number()),
        lambda p: p.associated_values(rng.randint(0, 2)),
        lambda p: (p.orientation, p.curvature, p.unit_tangent_vector, p.length, repr(p)),
    ]


# More rounds on demand, e.g. under the sanitizers: TRACKGEOM_ROBUSTNESS_SEEDS=3000
@pytest.mark.parametrize("seed", range(int(os.environ.get("TRACKGEOM_ROBUSTNESS_SEEDS", "100"))))
def test_awkward_inputs_end_in_order(seed):
    rng = random.Random(seed)
    for _ in range(10):
        path = awkward_path(rng)
        before = repr((path.points, path.x, path.y, path.associated_values(0)))
        for call in calls(rng, len(path.x)):
            try:
                result = call(path)
            except (ValueError, TypeError, OverflowError, MemoryError):
                continue
            except BaseException as e:  # FatalError: a reported internal failure
                if type(e).__name__ != "FatalError":
                    raise
                continue
            if isinstance(result, Path2D):
                result.points, result.length, repr(result)
        assert repr((path.points, path.x, path.y, path.associated_values(0))) == before

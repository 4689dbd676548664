"""Input conversion takes faster routes for plain lists and tuples and for numeric buffers; each
must give the outcome of the item-by-item conversion (values to the bit, errors with their
messages, the order of checks). The item-by-item route is forced by handing the same items in
list and tuple subclasses, or as NumPy scalars."""

import decimal
import fractions
import math
import struct
import sys

import pytest

from trackgeom import Path2D


class L(list):
    pass


class T(tuple):
    pass


class FloatSub(float):
    def __float__(self):
        return 99.0


class IntSub(int):
    pass


class HasFloat:
    def __float__(self):
        return 2.5


class HasIndex:
    def __index__(self):
        return 7


class FloatRaisesTypeError:
    def __float__(self):
        raise TypeError("no float")

    def __index__(self):
        return 1


class FloatRaisesValueError:
    def __float__(self):
        raise ValueError("bad value")


class LyingPair:
    """Says it has two items but has only one."""

    def __len__(self):
        return 2

    def __getitem__(self, i):
        if i == 0:
            return 1.0
        raise IndexError(i)


def bits(value):
    return struct.pack("<d", value)


def outcome(fn):
    """The result as bit patterns, or the error's type and message."""
    try:
        result = fn()
    except (TypeError, ValueError, OverflowError, IndexError) as e:
        return type(e).__name__, str(e)
    if isinstance(result, list):
        return [[bits(v) for v in p] if isinstance(p, list) else bits(p) for p in result]
    return bits(result) if isinstance(result, float) else result


ITEMS = [
    1.5,
    -0.0,
    math.nan,
    -math.nan,
    math.inf,
    -math.inf,
    5e-324,
    3,
    -7,
    0,
    2**53 + 1,
    2**63,
    -(2**64) - 1,
    10**400,
    -(10**400),
    True,
    False,
    FloatSub(1.25),
    IntSub(4),
    HasFloat(),
    HasIndex(),
    FloatRaisesTypeError(),
    FloatRaisesValueError(),
    fractions.Fraction(1, 3),
    decimal.Decimal("0.1"),
    "1.0",
    None,
    [1.0],
    1j,
]


def item_id(item):
    return (
        f"{type(item).__name__}:{item!r}"[:40]
        if not isinstance(item, (HasFloat, HasIndex))
        else type(item).__name__
    )


# Short and long inputs: on PyPy, inputs of up to 256 numbers pass through a buffer of the helper
# module, longer ones through memory of their own.
SIZES = [3, 300]


@pytest.mark.parametrize("item", ITEMS, ids=item_id)
@pytest.mark.parametrize("position", [0, -1])
@pytest.mark.parametrize("size", SIZES)
def test_values_same_on_every_route(item, position, size):
    values = [0.5 + i for i in range(size)]
    values[position] = item

    def build(container):
        return Path2D(x=container(values), y=container([0.0] * size)).x

    expected = outcome(lambda: build(L))
    assert outcome(lambda: build(list)) == expected
    assert outcome(lambda: build(tuple)) == expected
    assert outcome(lambda: build(T)) == expected
    assert outcome(
        lambda: Path2D(points=[[0.0, 0.0]] * size).add_associated_values(list(values))
    ) == outcome(lambda: Path2D(points=[[0.0, 0.0]] * size).add_associated_values(L(values)))


@pytest.mark.parametrize("item", ITEMS, ids=item_id)
@pytest.mark.parametrize("size", SIZES)
def test_points_same_on_every_route(item, size):
    def build(outer, inner):
        lead = [inner([0.5 * i, 1.0]) for i in range(size - 2)]
        return Path2D(points=outer([*lead, inner([2, item]), inner([item, 3.0])])).points

    expected = outcome(lambda: build(L, T))
    for outer in (list, tuple, L):
        for inner in (list, tuple, T, L):
            assert outcome(lambda: build(outer, inner)) == expected, (outer, inner)


@pytest.mark.parametrize("size", SIZES)
@pytest.mark.parametrize(
    "shapes",
    [
        # (first item, later item): lists and tuples, floats and ints, mixed within one input
        ([0.5, 1.5], (2.5, -0.0)),
        ((0.5, 1.5), [2.5, -0.0]),
        ([1, 2], [3.5, 4]),
        ((1, 2), (3, 4.5)),
        ([0.5, 2], (3, 4)),
        ([0.5, 1.5], [2, 3]),
        ((7, 8), [9.5, 10.5]),
    ],
)
def test_mixed_shapes_same_on_every_route(size, shapes):
    first, later = shapes
    pts = [first] * (size - 1) + [later]
    expected = outcome(lambda: Path2D(points=L(L(p) for p in pts)).points)
    assert outcome(lambda: Path2D(points=pts).points) == expected
    assert outcome(lambda: Path2D(points=tuple(pts)).points) == expected
    xs = [first[0]] * (size - 1) + [later[1]]
    assert outcome(lambda: Path2D(x=xs, y=xs).x) == outcome(lambda: Path2D(x=L(xs), y=L(xs)).x)


@pytest.mark.parametrize("item", ITEMS, ids=item_id)
def test_query_point_same_on_every_route(item):
    path = Path2D(points=[[0.0, 0.0], [10.0, 0.0]])
    expected = outcome(lambda: path.path_length_from_point(T((item, 0.5))))
    for container in (tuple, list, L):
        assert outcome(lambda: path.path_length_from_point(container((item, 0.5)))) == expected
        assert outcome(lambda: path.index_from_point(container([0.5, item]))) == outcome(
            lambda: path.index_from_point(T([0.5, item]))
        )


@pytest.mark.parametrize(
    "pair",
    [
        [1.0],
        [1.0, 2.0, 3.0],
        [],
        "ab",
        b"ab",
        range(2),
        {0: 1.0, 1: 2.0},
        5,
        None,
        LyingPair(),
        (1.0, "x"),
        [[1.0], 2.0],
    ],
    ids=repr,
)
def test_awkward_pairs_same_on_every_route(pair):
    expected = outcome(lambda: Path2D(points=L([[0.0, 0.0], pair])).points)
    assert outcome(lambda: Path2D(points=[[0.0, 0.0], pair]).points) == expected
    assert outcome(lambda: Path2D(points=([0.0, 0.0], pair)).points) == expected
    path = Path2D(points=[[0.0, 0.0], [10.0, 0.0]])
    if not isinstance(pair, (list, tuple)):
        return
    assert outcome(lambda: path.path_length_from_point(pair)) == outcome(
        lambda: path.path_length_from_point(L(pair))
    )


def mutating_items(action):
    """A list whose second item, when converted, changes the list itself."""

    def make(container):
        values = container([1.0, None, 3.0, 4.0])

        class Mutates:
            def __float__(self):
                action(values)
                return 2.0

        values[1] = Mutates()
        return values

    return make


@pytest.mark.parametrize(
    "action",
    [
        lambda l: l.clear(),
        lambda l: l.append(9.0),
        lambda l: l.pop(),
        lambda l: l.__setitem__(2, "bad"),
        lambda l: l.__setitem__(3, 8.0),
    ],
    ids=["clear", "append", "pop", "set-bad", "set"],
)
def test_mutation_during_conversion_same_on_every_route(action):
    make = mutating_items(action)
    expected = outcome(lambda: Path2D(x=make(L), y=[0.0] * 5).x)
    assert outcome(lambda: Path2D(x=make(list), y=[0.0] * 5).x) == expected

    def mutates_outer(container):
        pts = container([[0.0, 0.0], None, [3.0, 3.0], [4.0, 4.0]])

        class Mutates:
            def __float__(self):
                action(pts)
                return 2.0

        pts[1] = [Mutates(), 1.0]
        return Path2D(points=pts).points

    assert outcome(lambda: mutates_outer(list)) == outcome(lambda: mutates_outer(L))


def test_lists_are_left_as_they_were():
    pairs = [[0.5, 1.0], (2, 3), [4.0, -0.0]]
    xs = [1.0, 2, 3.5]
    Path2D(points=pairs)
    Path2D(x=xs, y=xs)
    assert pairs == [[0.5, 1.0], (2, 3), [4.0, -0.0]] and type(pairs[1]) is tuple
    assert xs == [1.0, 2, 3.5] and type(xs[1]) is int


@pytest.mark.parametrize("n", [0, 1, 2, 128, 129, 256, 257, 1000])
def test_results_as_lists(n):
    pts = [[0.5 * i, math.sin(i)] for i in range(n)]
    p = Path2D(points=pts)
    got = p.points
    assert got == pts and got is not p.points
    assert all(type(q) is list and len(q) == 2 and type(q[0]) is float for q in got)
    assert p.x == [q[0] for q in pts] and all(type(v) is float for v in p.x)
    got[0:0] = [[9.0, 9.0]]
    assert p.points == pts


# ---- numeric buffers ---------------------------------------------------------------------------

DTYPES = [
    "f8",
    ">f8",
    "<f8",
    "f4",
    ">f4",
    "i1",
    "i2",
    ">i4",
    "i8",
    "u1",
    "u2",
    "u4",
    "u8",
    ">u8",
    "?",
    "f2",
    "c16",
    "O",
    "longdouble",
]


def numpy_or_skip():
    return pytest.importorskip("numpy")


def sample(np, dtype, n=7):
    dt = np.dtype(dtype)
    if dt.kind == "f" or dt.kind == "c":
        values = np.array(
            [0.1, -0.0, 1e300 if dt.itemsize >= 8 else 1e30, np.nan, -np.inf, 2.5, 1 / 3, -7.25][:n]
        )
        return values.astype(dt)
    if dt.kind == "b":
        return (np.arange(n) % 3 == 0).astype(dt)
    if dt.kind == "O":
        return np.array([0.5, 2, True, 3.25, -1.0, 7, 1e10][:n], dtype=object)
    info = np.iinfo(dt)
    return np.array(
        [int(info.min), int(info.max), 0, 1, int(info.max) - 1, int(info.min) + 1, 3][:n], dtype=dt
    )


def layouts(np, a):
    """1-D views of a: contiguous, reversed, every other item, a column of a 2-D array, broadcast."""
    wide = np.empty((len(a), 3), dtype=a.dtype)
    wide[:, 1] = a
    return {
        "contiguous": a,
        "reversed": a[::-1],
        "step 2": np.repeat(a, 2)[::2],
        "column": wide[:, 1],
        "broadcast": np.broadcast_to(a[:1], a.shape),
    }


@pytest.mark.filterwarnings("ignore:overflow encountered", "ignore:Casting complex values")
@pytest.mark.parametrize("dtype", DTYPES)
def test_buffers_of_any_dtype_and_layout_give_the_item_values(dtype):
    np = numpy_or_skip()
    a = sample(np, dtype)
    for name, view in layouts(np, a).items():
        expected = outcome(
            lambda: Path2D(x=L(view), y=L(view[::-1])).x
        )  # NumPy scalars, item by item
        assert outcome(lambda: Path2D(x=view, y=view[::-1]).x) == expected, name

        pts = np.stack([view, view[::-1]], axis=1)
        for pname, parr in {
            "C": pts,
            "F": np.asfortranarray(pts),
            "reversed": pts[::-1],
            "strided": np.repeat(pts, 2, axis=0)[::2],
            "column pair": np.stack([view, view, view[::-1]], axis=1)[:, 1:],
        }.items():
            expected = outcome(lambda: Path2D(points=L(L(row) for row in parr)).points)
            assert outcome(lambda: Path2D(points=parr).points) == expected, (name, pname)
        path = Path2D(points=[[0.0, 0.0], [1.0, 0.0]])
        row = np.stack([view[:2], view[1::-1]], axis=0)[:, 0]
        assert outcome(lambda: path.path_length_from_point(row)) == outcome(
            lambda: path.path_length_from_point(L(row))
        ), name


def test_other_buffer_exporters():
    import array

    np = numpy_or_skip()
    d = array.array("d", [0.5, 1.5, -2.0, 4.0])
    i = array.array("i", [1, -2, 3, 4])
    for value in (
        d,
        memoryview(d)[::2],
        memoryview(d)[::-1],
        i,
        memoryview(i)[1:],
        b"\x00\x01\xff",
        bytearray(b"ab"),
        memoryview(b"abcd").cast("B")[::3],
    ):
        assert outcome(lambda: Path2D(x=value, y=value).x) == outcome(
            lambda: Path2D(x=L(value), y=L(value)).x
        )
    path = Path2D(points=[[0.0, 0.0], [200.0, 0.0]])
    assert path.path_length_from_point(b"ab") == path.path_length_from_point([97, 98])
    assert path.path_length_from_point(
        np.array([97, 98], dtype=np.uint8)
    ) == path.path_length_from_point([97, 98])


@pytest.mark.filterwarnings("ignore:Conversion of an array with ndim")
@pytest.mark.parametrize(
    "make",
    [
        lambda np: np.zeros((3,)),  # a 1-D array as points: rows are scalars
        lambda np: np.zeros((3, 3)),
        lambda np: np.zeros((3, 1), dtype=np.int8),
        lambda np: np.zeros((3, 2, 1)),
        lambda np: np.zeros((0, 3)),
        lambda np: np.zeros((0, 0)),
        lambda np: np.array(1.0),
    ],
)
def test_buffer_shapes_errors_same_as_items(make):
    np = numpy_or_skip()
    a = make(np)

    def as_items():
        return Path2D(points=L(a) if a.ndim else a).points

    assert outcome(lambda: Path2D(points=a).points) == outcome(as_items)


def test_point_rows_of_the_wrong_length():
    np = numpy_or_skip()
    path = Path2D(points=[[0.0, 0.0], [1.0, 0.0]])
    for row in (np.zeros(3), np.zeros(1, dtype=np.int32), np.zeros(0)):
        with pytest.raises(
            ValueError, match=rf"^expected a sequence of length 2 \(got {len(row)}\)$"
        ):
            path.path_length_from_point(row)


@pytest.mark.skipif(sys.implementation.name != "cpython", reason="tracemalloc is CPython's")
def test_native_memory_is_traced():
    import tracemalloc

    tracemalloc.start()
    try:
        p = Path2D(points=[[float(i), 0.0] for i in range(10_000)])
        domain = tracemalloc.DomainFilter(True, 0x7467)
        traced = sum(
            s.size
            for s in tracemalloc.take_snapshot().filter_traces([domain]).statistics("filename")
        )
        assert traced >= 10_000 * 16  # the points
        p.curvature  # fills caches
        grown = sum(
            s.size
            for s in tracemalloc.take_snapshot().filter_traces([domain]).statistics("filename")
        )
        assert grown > traced
        del p
        left = sum(
            s.size
            for s in tracemalloc.take_snapshot().filter_traces([domain]).statistics("filename")
        )
        assert left == 0
    finally:
        tracemalloc.stop()


@pytest.mark.parametrize(
    "call, message",
    [
        (
            lambda pts: Path2D(points=pts, q=1),
            "Path2D.__new__() got an unexpected keyword argument 'q'",
        ),
        (
            lambda pts: Path2D(q=1, points=pts),
            "Path2D.__new__() got an unexpected keyword argument 'q'",
        ),
        (
            lambda pts: Path2D(pts, q=1, points=pts),
            "Path2D.__new__() got an unexpected keyword argument 'q'",
        ),
        (
            lambda pts: Path2D(pts, x=pts, points=pts),
            "Path2D.__new__() got multiple values for argument 'points'",
        ),
        (
            lambda pts: Path2D(pts, points=pts, q=1),
            "Path2D.__new__() got multiple values for argument 'points'",
        ),
        (
            lambda pts: Path2D(pts).index_from_point([0, 0], point=[0, 0]),
            "Path2D.index_from_point() got multiple values for argument 'point'",
        ),
        (
            lambda pts: Path2D(pts).index_from_point([0, 0], epsilon=0.5, epsilon2=1),
            "Path2D.index_from_point() got an unexpected keyword argument 'epsilon2'",
        ),
        (lambda pts: Path2D(pts).index_from_point(epsilon=0.5, point=[0.5, 0.5]), 0),
        (lambda pts: Path2D(**{"x": [1.0], "y": [2.0], "points": None}), None),
        (lambda pts: Path2D(**{"y": [1.0], "x": [2.0]}), None),
    ],
)
def test_keyword_binding(call, message):
    pts = [[0.0, 0.0], [1.0, 1.0]]
    if message is None:
        assert isinstance(call(pts), Path2D)
        return
    if message == 0:
        assert call(pts) == 0
        return
    with pytest.raises(TypeError) as info:
        call(pts)
    assert str(info.value) == message


def test_threads_converting_at_once_get_their_own_values():
    # Threads switch while lists are converted (on PyPy in Python code, with a buffer shared by
    # short inputs); each must get exactly its own values back.
    import threading

    failures = []

    def work(k):
        pts = [[float(k), float(i)] for i in range(1 + k % 100)]
        xs = [float(k) + i for i in range(1 + k % 200)]
        for _ in range(100):
            p = Path2D(points=pts)
            if p.points != pts or Path2D(x=xs, y=xs).y != xs:
                failures.append(k)
                return

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)
    try:
        threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        sys.setswitchinterval(interval)
    assert not failures

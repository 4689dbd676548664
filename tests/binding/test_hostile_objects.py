"""Hostile objects and calls that once crashed an interpreter or were silently misread: each ends
in a clean exception (or the right value). Calls that can crash run in a child interpreter, so
that a crash fails one case instead of the whole run."""

import platform
import subprocess
import sys
import tempfile
import textwrap

import pytest

from trackgeom import Path2D

PYPY = platform.python_implementation() == "PyPy"

PRELUDE = """\
import array
from trackgeom import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod
ByNumberPoints, BySamplingDistance = ResamplingMethod.ByNumberPoints, ResamplingMethod.BySamplingDistance

def outcome(call):
    try:
        result = call()
    except BaseException as e:
        return type(e).__name__ + ": " + str(e)
    return "ok: " + repr(result)
"""


def child_outcome(code):
    """Runs PRELUDE + `code` in a fresh interpreter; the code prints outcome(...) last. Returns that
    line; a crash (signal, abort) fails the assertion with the child's standard error."""
    result = subprocess.run(
        [sys.executable, "-c", PRELUDE + textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=120,
        cwd=tempfile.gettempdir(),
    )
    assert result.returncode == 0, f"child ended with {result.returncode}: {result.stderr[-2000:]}"
    return result.stdout.strip().splitlines()[-1]


OBJECTS = {
    "Path2D": "Path2D(points=[[0, 0], [1, 1]])",
    "InterpolationMethod": "InterpolationMethod.Cubic",
    "ElasticBandMethod": "ElasticBandMethod.SquareBounds",
    "ByNumberPoints": "ResamplingMethod.by_number_points(5)",
    "BySamplingDistance": "ResamplingMethod.by_sampling_distance(1.0)",
}


@pytest.mark.parametrize("obj", OBJECTS.values(), ids=OBJECTS.keys())
@pytest.mark.parametrize(
    "action, expected",
    [
        ("o.__setattr__(5, 1)", "TypeError: attribute name must be string, not 'int'"),
        ("o.__delattr__(2.5)", "TypeError: attribute name must be string, not 'float'"),
        ("o.__setattr__(b'points', 1)", "TypeError: attribute name must be string, not 'bytes'"),
        ("o.__delattr__(None)", "TypeError: attribute name must be string, not 'NoneType'"),
        ("setattr(o, 'no_such', 1)", "AttributeError: "),
        (
            "o.__class__ = type(ResamplingMethod.by_sampling_distance(1.0)) if isinstance(o, ByNumberPoints) "
            "else type(ResamplingMethod.by_number_points(1))",
            "TypeError: __class__ assignment is not supported",
        ),
    ],
    ids=[
        "setattr-int",
        "delattr-float",
        "setattr-bytes",
        "delattr-none",
        "unknown-name",
        "class-assignment",
    ],
)
def test_attribute_refusal(obj, action, expected):
    out = child_outcome(f"""
        o = {obj}
        before = repr(o)
        def act():
            {action}
        print(outcome(act) if repr(o) == before else "changed")
        """)
    assert out.startswith(expected), out


@pytest.mark.parametrize(
    "call, expected",
    [
        (
            "ByNumberPoints.__new__(Path2D, 5)",
            "TypeError: ResamplingMethod_ByNumberPoints.__new__(Path2D): Path2D is not a subtype of "
            "ResamplingMethod_ByNumberPoints",
        ),
        (
            "Path2D.__new__(ByNumberPoints, points=[[0, 0]])",
            "TypeError: Path2D.__new__(ResamplingMethod_ByNumberPoints): ResamplingMethod_ByNumberPoints is not a "
            "subtype of Path2D",
        ),
        (
            "ByNumberPoints.__new__(BySamplingDistance, 5)",
            "TypeError: ResamplingMethod_ByNumberPoints.__new__(ResamplingMethod_BySamplingDistance): ",
        ),
        (
            "BySamplingDistance.__new__(InterpolationMethod, 1.0, True)",
            "TypeError: ResamplingMethod_BySamplingDistance.__new__(InterpolationMethod): ",
        ),
        ("Path2D.__new__(5)", "TypeError: "),
        ("ResamplingMethod.__new__(Path2D)", "TypeError: "),
        ("InterpolationMethod.__new__(ElasticBandMethod)", "TypeError: "),
        # Objects made without their constructor (PyPy makes them; CPython refuses at once).
        ("object.__new__(Path2D).points", "TypeError: "),
        ("object.__new__(BySamplingDistance).sampling_distance", "TypeError: "),
        ("Path2D(points=[[0, 0]]).resampled_path(object.__new__(ByNumberPoints))", "TypeError: "),
        ("repr(object.__new__(InterpolationMethod))", "TypeError: "),
    ],
)
def test_constructors_build_only_their_own_class(call, expected):
    assert child_outcome(f"print(outcome(lambda: {call}))").startswith(expected)


def test_subclassing_stays_refused_after_deleting_init_subclass():
    out = child_outcome("""
        try:
            del Path2D.__init_subclass__
        except (TypeError, AttributeError):
            pass
        def make():
            class P(Path2D):
                pass
            return P(points=[[0, 0]]).points
        print(outcome(make))
        """)
    assert out == "TypeError: type 'Path2D' is not an acceptable base type"


RELEASED = "ValueError: operation forbidden on released memoryview object"


@pytest.mark.parametrize(
    "call",
    [
        "Path2D(points=m2)",
        "Path2D(x=m, y=[1, 2])",
        "Path2D(x=[1, 2], y=m)",
        "Path2D(x=[0, 1], y=[0, 1]).add_associated_values(m)",
        "Path2D(points=[[0, 0], [1, 1]]).index_from_point(m)",
    ],
)
@pytest.mark.parametrize("seen_before", [True, False], ids=["seen-by-native-code", "fresh"])
def test_released_memoryview_is_refused(call, seen_before):
    if PYPY and not seen_before:
        # PyPy's C-API layer itself crashes while handing a released memoryview that native code has
        # never seen to any extension function (numpy.asarray as well), before the function runs.
        pytest.skip("crashes inside PyPy's C-API layer, before the extension is entered")
    touch = "pass"
    if seen_before:
        # Native code has held these views before they are released.
        touch = "outcome(lambda: Path2D(points=m2)); outcome(lambda: Path2D(x=m, y=[1, 2]))"
    out = child_outcome(f"""
        m = memoryview(array.array('d', [1.0, 2.0]))
        m2 = memoryview(array.array('d', [1.0, 2.0, 3.0, 4.0])).cast('B').cast('d', (2, 2))
        {touch}
        m.release(); m2.release()
        print(outcome(lambda: {call}))
        """)
    assert out == RELEASED


@pytest.mark.parametrize(
    "kwargs",
    [
        {"points\x00junk": [[0, 0]]},
        {"x\x00": [0], "y": [0]},
        {"\udc80": [[0, 0]]},
        {"points\udc80": [[0, 0]]},
    ],
    ids=["nul-suffix", "nul-end", "lone-surrogate", "surrogate-suffix"],
)
def test_keyword_names_match_whole(kwargs):
    with pytest.raises(TypeError, match="Path2D.__new__\\(\\) got an unexpected keyword argument"):
        Path2D(**kwargs)


class FloatRaises:
    def __float__(self):
        raise TypeError("no float here")

    def __index__(self):
        return 3


class FloatFrom(float):
    def __float__(self):
        return 9.0


class IndexOnly:
    def __index__(self):
        return 4


def test_float_conversion_uses_the_right_hook():
    # A failing __float__ is the error, even with __index__; __index__ serves types without __float__.
    with pytest.raises(TypeError, match="^argument 'x': no float here$"):
        Path2D(x=[FloatRaises()], y=[0.0])
    # A float subclass counts by its own value, whatever its __float__ says (as on CPython).
    assert Path2D(x=[FloatFrom(0.5)], y=[IndexOnly()]).points == [[0.5, 4.0]]
    assert Path2D(points=[[FloatFrom(0.5), FloatFrom(1.5)]]).points == [[0.5, 1.5]]
    assert (
        Path2D(points=[[0, 0], [2, 0]]).index_from_point([FloatFrom(1.5), 0.0], FloatFrom(0.01))
        == 0
    )


class SizeHint:
    """A sequence whose __len__ raises `error`; iteration still works."""

    def __init__(self, error):
        self.error = error

    def __len__(self):
        raise self.error

    def __getitem__(self, i):
        if i < 2:
            return float(i)
        raise IndexError(i)


@pytest.mark.parametrize(
    "error, passes_through",
    [
        (ValueError("no size"), False),
        (TypeError("no size"), False),
        (OverflowError(), False),
        (KeyboardInterrupt(), True),
        (MemoryError(), True),
        (SystemExit(3), True),
    ],
)
def test_size_hint_errors(error, passes_through):
    if passes_through:
        with pytest.raises(type(error)):
            Path2D(x=SizeHint(error), y=[0.0, 1.0])
        p = Path2D(x=[0.0, 1.0], y=[0.0, 1.0])
        with pytest.raises(type(error)):
            p.add_associated_values(SizeHint(error))
        assert p.associated_values(0) is None
    else:
        assert Path2D(x=SizeHint(error), y=[0.0, 1.0]).x == [0.0, 1.0]

"""Module conventions: import, argument binding, conversions, borrowing, FatalError."""

import os
import re
import subprocess
import sys
import tempfile
import textwrap

import pytest

import trackgeom
from helpers import raises_message
from trackgeom import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod


def run_python(code):
    """Runs `code` in a fresh interpreter (the same one as the tests) and returns its stdout."""
    # Run outside the source tree, so that the installed package is imported.
    result = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=120,
        cwd=tempfile.gettempdir(),
    )
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_module_attributes():
    import trackgeom as again

    assert again is trackgeom
    assert trackgeom.__all__ == [
        "Path2D",
        "ResamplingMethod",
        "InterpolationMethod",
        "ElasticBandMethod",
    ]
    assert not hasattr(trackgeom, "ResamplingMethod_ByNumberPoints")
    assert not hasattr(trackgeom, "FatalError")


def test_private_native_module_beside_the_contract_module():
    # Made with the compiled module and found by import, never an attribute of the module itself.
    import trackgeom._native as native

    assert not hasattr(trackgeom.trackgeom, "_native")
    assert native.__name__ == "trackgeom._native"
    # One FatalError per process, shared by both modules: the one a failing call raises.
    with pytest.raises(BaseException) as caught:
        Path2D(points=[[0.0, 0.0], [1.0, 0.0]]).resampled_path(ResamplingMethod.by_number_points(0))
    assert type(caught.value) is native.fatal_error_class()
    with raises_message(
        TypeError,
        "trackgeom._native.fatal_error_class() takes 0 positional arguments but 1 was given",
    ):
        native.fatal_error_class(1)


def test_fatal_error_is_importable_and_is_what_calls_raise():
    import trackgeom.errors
    from trackgeom.errors import FatalError

    assert trackgeom.errors.__all__ == ["FatalError"]
    assert (FatalError.__module__, FatalError.__qualname__) == ("trackgeom.errors", "FatalError")
    assert FatalError.__bases__ == (BaseException,)
    assert FatalError.__doc__.startswith(
        "Raised when the native code called from Python fails fatally."
    )
    with raises_message(FatalError, "index out of bounds: the len is 0 but the index is 0") as info:
        try:
            Path2D(points=[[0.0, 0.0], [1.0, 0.0]]).resampled_path(
                ResamplingMethod.by_number_points(0)
            )
        except Exception:  # FatalError is no Exception
            pytest.fail("caught by except Exception")
    assert type(info.value) is FatalError


def run_python_with_stderr(code):
    result = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=120,
        cwd=tempfile.gettempdir(),
    )
    assert result.returncode == 0, result.stderr
    return result.stdout, result.stderr


def test_fatal_error_is_found_without_a_failure_and_pickled_by_name():
    out, err = run_python_with_stderr(
        """
        import pickle, sys
        from trackgeom.errors import FatalError
        import trackgeom._native as native
        print(native.fatal_error_class() is FatalError, FatalError in BaseException.__subclasses__())
        print(pickle.loads(pickle.dumps(FatalError("lost", 2))).args, "trackgeom.pickling" in sys.modules)
        """
    )
    assert out.splitlines() == ["True True", "('lost', 2) False"]
    assert err == ""


def test_diagnostic_names_the_source_file_relative_to_the_source_tree():
    out, err = run_python_with_stderr(
        """
        from trackgeom import Path2D, ResamplingMethod
        from trackgeom.errors import FatalError
        try:
            Path2D(points=[[0.0, 0.0], [1.0, 0.0]]).resampled_path(ResamplingMethod.by_number_points(0))
        except FatalError as error:
            print(error)
        """
    )
    assert out == "index out of bounds: the len is 0 but the index is 0\n"
    assert re.fullmatch(
        r"trackgeom: internal failure at src/[\w/]+\.[ch]pp:\d+ in [^\n]+: "
        r"index out of bounds: the len is 0 but the index is 0\n",
        err,
    ), err
    source_tree = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    assert source_tree not in err


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        (
            {"points": "ab"},
            TypeError,
            "argument 'points': a str cannot be extracted as a sequence of values",
        ),
        ({"points": [[0.0, 0.0, 0.0]]}, ValueError, "expected a sequence of length 2 (got 3)"),
        ({"points": [[0.0]]}, ValueError, "expected a sequence of length 2 (got 1)"),
        (
            {"points": [5]},
            TypeError,
            "argument 'points': 'int' object cannot be converted to 'Sequence'",
        ),
        (
            {"points": {1, 2}},
            TypeError,
            "argument 'points': 'set' object cannot be converted to 'Sequence'",
        ),
        (
            {"x": 5, "y": [1.0]},
            TypeError,
            "argument 'x': 'int' object cannot be converted to 'Sequence'",
        ),
        (
            {"x": 2.5, "y": [1.0]},
            TypeError,
            "argument 'x': 'float' object cannot be converted to 'Sequence'",
        ),
        (
            {"x": [1.0], "y": (i for i in range(1))},
            TypeError,
            "argument 'y': 'generator' object cannot be converted to 'Sequence'",
        ),
        (
            {"x": [1.0], "y": "1"},
            TypeError,
            "argument 'y': a str cannot be extracted as a sequence of values",
        ),
    ],
)
def test_conversion_errors(kwargs, error, message):
    with raises_message(error, message):
        Path2D(**kwargs)


def test_item_conversion_error_is_prefixed_and_keeps_the_cause():
    class Bad:
        def __float__(self):
            try:
                raise KeyError("inner")
            except KeyError as e:
                raise TypeError("no float here") from e

    with pytest.raises(TypeError) as info:
        Path2D(x=[1.0, Bad()], y=[1.0, 2.0])
    assert str(info.value) == "argument 'x': no float here"
    assert isinstance(info.value.__cause__, KeyError)

    with pytest.raises(TypeError, match=r"^argument 'points': ") as info:
        Path2D(points=[[0, 0], "ab"])
    assert info.value.__cause__ is None


def test_non_type_errors_pass_through_unprefixed():
    class Boom:
        def __float__(self):
            raise ZeroDivisionError("boom")

    with pytest.raises(ZeroDivisionError, match="^boom$"):
        Path2D(x=[Boom()], y=[1.0])
    with pytest.raises(OverflowError):
        Path2D(x=[10**400], y=[1.0])


def test_float_conversion_accepts_numbers_and_index():
    class Idx:
        def __index__(self):
            return 7

    import fractions

    p = Path2D(x=[1, True, fractions.Fraction(1, 4), Idx()], y=[0.0] * 4)
    assert p.x == [1.0, 1.0, 0.25, 7.0]


def test_borrow_released_after_errors_and_reentrant_reads_allowed():
    p = Path2D(points=[[0, 0], [1, 0]])

    class ReadsPath:
        def __float__(self):
            return p.length  # a shared borrow of another object during conversion

    q = Path2D(x=[ReadsPath(), 2.0], y=[0.0, 0.0])
    assert q.x == [1.0, 2.0]
    with pytest.raises(TypeError):
        Path2D(points=[[0, 0], "ab"])
    assert p.points == [[0.0, 0.0], [1.0, 0.0]]


def test_fatal_error_without_numpy():
    out = run_python(
        """
        import sys
        sys.modules["numpy"] = None  # makes `import numpy` fail
        from trackgeom import Path2D
        p = Path2D(points=[[0, 0]])
        print(p.points)
        try:
            p.points_np
        except BaseException as e:
            print(type(e).__name__, isinstance(e, Exception), issubclass(type(e), BaseException))
            print(str(e))
            print(type(e).__doc__ is not None)
        """
    )
    lines = out.splitlines()
    assert lines[0] == "[[0.0, 0.0]]"
    assert lines[1] == "FatalError False True"
    assert lines[2].startswith("Failed to access NumPy array API capsule")
    assert lines[3] == "True"


@pytest.mark.skipif(
    bool(os.environ.get("TRACKGEOM_SANITIZED")),
    reason="AddressSanitizer needs more address space than the limit",
)
def test_memory_exhaustion_while_converting_is_memory_error():
    out = run_python(
        """
        import itertools, resource
        from trackgeom import Path2D

        class Endless:
            # A sequence far too long for memory, produced at C speed.
            def __len__(self):
                return 2**62
            def __getitem__(self, i):
                return 1.0
            def __iter__(self):
                return itertools.repeat(1.0, 10**12)

        soft, hard = resource.getrlimit(resource.RLIMIT_AS)
        resource.setrlimit(resource.RLIMIT_AS, (3 * 2**30, hard))
        try:
            Path2D(x=Endless(), y=[1.0])
        except MemoryError:
            print("MemoryError")
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
        print(Path2D(x=[1.0], y=[2.0]).points)
        """
    )
    assert out.split() == ["MemoryError", "[[1.0,", "2.0]]"]


@pytest.mark.parametrize(
    "cls",
    [
        Path2D,
        InterpolationMethod,
        ElasticBandMethod,
        ResamplingMethod.ByNumberPoints,
        ResamplingMethod.BySamplingDistance,
    ],
)
def test_final_classes_refuse_subclasses(cls):
    with pytest.raises(TypeError, match="is not an acceptable base type"):
        type("Sub", (cls,), {})


def test_no_instance_attributes():
    p = Path2D(points=[])
    with pytest.raises(AttributeError):
        p.points = []
    with pytest.raises(AttributeError):
        p.anything = 1
    with pytest.raises(AttributeError):
        InterpolationMethod.Cubic.anything = 1
    assert p == p and p != Path2D(points=[])


def test_only_the_entry_point_is_exported():
    import shutil

    from trackgeom import trackgeom as extension

    if not shutil.which("nm"):
        pytest.skip("nm is not installed")
    out = subprocess.run(
        ["nm", "-D", "--defined-only", extension.__file__],
        capture_output=True,
        text=True,
        check=True,
    )
    symbols = [line.split()[-1] for line in out.stdout.splitlines() if line.strip()]
    assert symbols == ["PyInit_trackgeom"]


@pytest.mark.skipif(
    not hasattr(sys, "getrefcount") or sys.implementation.name != "cpython",
    reason="reference counts are a CPython notion",
)
def test_conversions_keep_reference_counts():
    item = [1.5, 2.5]
    bad = [item, "ab"]
    floats = [0.5 + i for i in range(10)]
    before = [sys.getrefcount(o) for o in (item, bad, floats, floats[3])]
    for _ in range(100):
        Path2D(points=[item, item]).points
        Path2D(x=floats, y=floats).x
        with pytest.raises(TypeError):
            Path2D(points=bad)
        with pytest.raises(ValueError):
            Path2D(points=[floats])
    after = [sys.getrefcount(o) for o in (item, bad, floats, floats[3])]
    assert after == before


def test_borrow_conflicts_during_conversion():
    p = Path2D(points=[[0, 0], [1, 0]])

    class ReadsWhileExclusive:
        def __float__(self):
            return p.length  # p is exclusively borrowed by add_associated_values

    class WritesWhileShared:
        def __float__(self):
            p.add_associated_values([1.0, 2.0])  # p is shared-borrowed by resampled_path
            return 0.01

    with pytest.raises(RuntimeError) as info:
        p.add_associated_values([1.0, ReadsWhileExclusive()])
    assert str(info.value) == "Already mutably borrowed"
    with pytest.raises(RuntimeError) as info:
        p.resampled_path(ResamplingMethod.by_number_points(3), epsilon=WritesWhileShared())
    assert str(info.value) == "Already borrowed"

    # Both borrows were released: the object is usable again, and unchanged.
    assert p.add_associated_values([5.0, 6.0]) == 0
    assert p.length == 1.0

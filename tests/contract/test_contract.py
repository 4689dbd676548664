"""The public surface, once for every callable: documentation texts, argument binding (parameter
names, required arguments, defaults), the generic binder messages and the receiver check.

The texts come from contract_texts.py; parameter names and defaults are read from them too."""

import subprocess
import sys
import tempfile

import math

import pytest

import contract_texts as texts
import trackgeom
from helpers import raises_message
from trackgeom import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod


CLASSES = {
    cls.__name__: cls
    for cls in (
        Path2D,
        ResamplingMethod,
        ResamplingMethod.ByNumberPoints,
        ResamplingMethod.BySamplingDistance,
        InterpolationMethod,
        ElasticBandMethod,
    )
}


# ---- documentation ----------------------------------------------------------------------------

DOCUMENTED = (
    [(name, lambda name=name: CLASSES[name], *doc) for name, doc in texts.CLASS_DOCS.items()]
    + [
        (f"Path2D.{name}", lambda name=name: getattr(Path2D, name), *doc)
        for name, doc in texts.PATH2D_METHOD_DOCS.items()
    ]
    + [
        (f"Path2D().{name}", lambda name=name: getattr(Path2D(points=[]), name), *doc)
        for name, doc in texts.PATH2D_METHOD_DOCS.items()
    ]
    + [
        (f"ResamplingMethod.{name}", lambda name=name: getattr(ResamplingMethod, name), *doc)
        for name, doc in texts.RESAMPLING_METHOD_DOCS.items()
    ]
)


@pytest.mark.parametrize(
    "get, signature, doc", [d[1:] for d in DOCUMENTED], ids=[d[0] for d in DOCUMENTED]
)
def test_documentation(get, signature, doc):
    obj = get()
    assert obj.__doc__ == doc
    assert getattr(obj, "__text_signature__", None) == signature


def test_module_documentation_and_methods_listed_once():
    assert trackgeom.__doc__ == texts.MODULE_DOC
    # Every method of the classes has its texts in contract_texts, and nothing more is there.
    methods = [name for name, v in vars(Path2D).items() if not name.startswith("_") and callable(v)]
    assert methods == list(texts.PATH2D_METHOD_DOCS)
    statics = [name for name in vars(ResamplingMethod) if name.startswith("by_")]
    assert statics == list(texts.RESAMPLING_METHOD_DOCS)


def properties_of(cls):
    return [
        v
        for name, v in vars(cls).items()
        if not name.startswith("_") and not callable(v) and hasattr(v, "__get__")
    ]


@pytest.mark.parametrize(
    "cls", [Path2D, ResamplingMethod.ByNumberPoints, ResamplingMethod.BySamplingDistance]
)
def test_properties_have_empty_docstrings(cls):
    properties = properties_of(cls)
    assert len(properties) == (15 if cls is Path2D else len(cls.__match_args__))
    assert all(p.__doc__ == "" for p in properties)


@pytest.mark.parametrize(
    "cls", [Path2D, ResamplingMethod.ByNumberPoints, ResamplingMethod.BySamplingDistance]
)
def test_properties_refuse_a_foreign_receiver(cls):
    properties = properties_of(cls)
    for other in (
        5,
        Path2D(points=[]) if cls is not Path2D else ResamplingMethod.by_number_points(1),
    ):
        for prop in properties:
            with pytest.raises(TypeError):
                prop.__get__(other)


@pytest.mark.parametrize("name", list(CLASSES))
def test_classes_belong_to_the_module(name):
    cls = CLASSES[name]
    assert cls.__module__ == "trackgeom"
    assert cls.__qualname__ == name


def test_import_gives_no_warning():
    # Every warning an import could raise is an error here, in a fresh interpreter.
    result = subprocess.run(
        [sys.executable, "-W", "error", "-c", "import trackgeom; trackgeom.Path2D(points=[])"],
        capture_output=True,
        text=True,
        timeout=120,
        cwd=tempfile.gettempdir(),
    )
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""


# ---- argument binding -------------------------------------------------------------------------


def parameters(signature):
    """(names, number of required) of a text signature such as "($self, start, end, max_rmse=0.15)"."""
    names = [
        p.strip() for p in signature.strip("()").split(",") if p.strip() and p.strip() != "$self"
    ]
    required = sum("=" not in n for n in names)
    assert all("=" in n for n in names[required:])
    return [n.split("=")[0] for n in names], required


def documented_defaults(doc):
    """The defaults of a docstring's first line ("name(a, b=InterpolationMethod.Linear)"), evaluated."""
    first = doc.split("\n")[0]
    inside = first[first.index("(") + 1 : first.rindex(")")]
    scope = vars(trackgeom)
    return {
        k.strip(): eval(v, dict(scope))
        for k, v in (p.split("=") for p in inside.split(",") if "=" in p)
    }


CORNER = [[0.0, 0.0], [10.0, 0.0], [10.0, 10.0]]
WIGGLE = [[0.0, 0.0], [1.0, 0.2], [2.0, -0.1], [3.0, 0.4], [3.2, 1.3], [3.1, 2.2], [4.0, 3.0]]


def with_values(points):
    path = Path2D(points=points)
    path.add_associated_values([float(i) for i in range(len(points))])
    return path


# callable name as in the messages -> (how to get the callable, the receiver's class or None,
# valid arguments for every parameter in order). Swapping any two parameter names would change the
# result of the valid call or make it fail.
CALLABLES = {
    "Path2D.__new__": (lambda: Path2D, None, (None, [0.0, 1.0, 2.0], [5.0, 6.0, 7.0])),
    "ResamplingMethod.by_number_points": (lambda: ResamplingMethod.by_number_points, None, (4,)),
    "ResamplingMethod.by_sampling_distance": (
        lambda: ResamplingMethod.by_sampling_distance,
        None,
        (0.5, False),
    ),
    "ResamplingMethod_ByNumberPoints.__new__": (
        lambda: ResamplingMethod.ByNumberPoints,
        None,
        (4,),
    ),
    "ResamplingMethod_BySamplingDistance.__new__": (
        lambda: ResamplingMethod.BySamplingDistance,
        None,
        (0.5, False),
    ),
    "Path2D.compute_circle_fit_curvature": (
        lambda: Path2D(points=WIGGLE).compute_circle_fit_curvature,
        Path2D,
        (0.01,),
    ),
    "Path2D.find_circle_segments": (
        lambda: Path2D(points=WIGGLE).find_circle_segments,
        Path2D,
        (1, 6, 0.01),
    ),
    "Path2D.resampled_path": (
        lambda: with_values(WIGGLE).resampled_path,
        Path2D,
        (ResamplingMethod.by_sampling_distance(0.5, False), InterpolationMethod.Cubic, 0.3),
    ),
    "Path2D.smoothed_path_elastic_band": (
        lambda: Path2D(points=WIGGLE).smoothed_path_elastic_band,
        Path2D,
        (0.1, ElasticBandMethod.SquareBounds),
    ),
    "Path2D.smoothed_path_chaikin": (
        lambda: Path2D(points=CORNER).smoothed_path_chaikin,
        Path2D,
        (2,),
    ),
    "Path2D.index_from_point": (
        lambda: Path2D(points=CORNER).index_from_point,
        Path2D,
        ([10.3, 10.2], 0.5),
    ),
    "Path2D.path_length_from_point": (
        lambda: Path2D(points=CORNER).path_length_from_point,
        Path2D,
        ([10.3, 10.2], 0.5),
    ),
    "Path2D.sub_path": (
        lambda: with_values(CORNER).sub_path,
        Path2D,
        ([9.8, 0.0], [11.0, 5.0], 0.5),
    ),
    "Path2D.detect_corrupted_point_order": (
        lambda: Path2D(points=WIGGLE).detect_corrupted_point_order,
        Path2D,
        (0.6,),
    ),
    "Path2D.repair_corrupted_point_order": (
        lambda: with_values(WIGGLE).repair_corrupted_point_order,
        Path2D,
        (0.6,),
    ),
    "Path2D.add_associated_values": (
        lambda: Path2D(points=CORNER).add_associated_values,
        Path2D,
        ([1.0, 2.0, 3.0],),
    ),
    "Path2D.associated_values": (lambda: with_values(CORNER).associated_values, Path2D, (0,)),
    "Path2D.associated_value_np": (lambda: with_values(CORNER).associated_value_np, Path2D, (0,)),
}


def documentation_of(name):
    owner, method = name.split(".")
    if method == "__new__":
        return texts.CLASS_DOCS[owner]
    if owner == "Path2D":
        return texts.PATH2D_METHOD_DOCS[method]
    return texts.RESAMPLING_METHOD_DOCS[method]


def receiver_state(function):
    """The text of the path a bound method belongs to (None for other callables)."""
    receiver = getattr(function, "__self__", None)
    return repr(receiver) if isinstance(receiver, Path2D) else None


def outcome(function, *args, **kwargs):
    """What a call gives, comparable across calls: a path by its text, an array as a list."""
    try:
        result = function(*args, **kwargs)
    except BaseException as e:  # noqa: B036 (FatalError too)
        return type(e).__name__, str(e)
    if isinstance(result, Path2D):
        return repr(result)
    if hasattr(result, "tolist"):
        return "array", result.tolist()
    return result


def test_every_callable_is_in_the_table():
    assert {n for n in CALLABLES if n.startswith("Path2D.") and n != "Path2D.__new__"} == {
        f"Path2D.{m}" for m in texts.PATH2D_METHOD_DOCS
    }
    assert {n for n in CALLABLES if n.startswith("ResamplingMethod.")} == {
        f"ResamplingMethod.{m}" for m in texts.RESAMPLING_METHOD_DOCS
    }


def binding_of(name):
    """(callable name, callable, receiver class, parameter names, required count, valid arguments)"""
    if name.endswith("associated_value_np"):
        pytest.importorskip("numpy")
    get, receiver, valid = CALLABLES[name]
    names, required = parameters(documentation_of(name)[0])
    assert len(valid) == len(names)
    return name, get, receiver, names, required, valid


@pytest.fixture(params=list(CALLABLES))
def binding(request):
    return binding_of(request.param)


@pytest.fixture(params=[n for n in CALLABLES if parameters(documentation_of(n)[0])[1] > 0])
def binding_with_required(request):
    return binding_of(request.param)


@pytest.fixture(params=[n for n in CALLABLES if CALLABLES[n][1] is not None])
def method_binding(request):
    return binding_of(request.param)


def test_keywords_bind_by_the_documented_names(binding):
    _, get, _, names, required, valid = binding
    by_position = outcome(get(), *valid)
    assert not (isinstance(by_position, tuple) and by_position[0].endswith("Error"))
    assert outcome(get(), **dict(zip(names, valid))) == by_position
    # The first arguments by position, the rest by name.
    assert (
        outcome(get(), *valid[:required], **dict(zip(names[required:], valid[required:])))
        == by_position
    )


def test_missing_required_arguments(binding_with_required):
    name, get, _, names, required, valid = binding_with_required
    function = get()
    before = receiver_state(function)
    with raises_message(TypeError, texts.missing(name, names[:required])):
        function()
    if required > 1:
        # Only the ones not given are named.
        with raises_message(TypeError, texts.missing(name, names[: required - 1])):
            function(**{names[required - 1]: valid[required - 1]})
    assert receiver_state(function) == before


def test_too_many_positional_arguments(binding):
    name, get, _, names, required, valid = binding
    function = get()
    before = receiver_state(function)
    with raises_message(TypeError, texts.too_many(name, required, len(names), len(names) + 1)):
        function(*valid, valid[-1])
    assert receiver_state(function) == before


def test_unexpected_and_repeated_keywords(binding):
    name, get, _, names, required, valid = binding
    function = get()
    before = receiver_state(function)
    with raises_message(TypeError, texts.unexpected_keyword(name, "bogus")):
        function(*valid[:required], bogus=1)
    # A name that only resembles a parameter is no parameter.
    for near in (names[0][:-1], names[0] + "s"):
        with raises_message(TypeError, texts.unexpected_keyword(name, near)):
            function(*valid[:required], **{near: valid[0]})
    with raises_message(TypeError, texts.multiple_values(name, names[0])):
        function(valid[0], **{names[0]: valid[0]})
    assert receiver_state(function) == before


def test_conversion_errors_name_the_argument(binding):
    name, get, _, names, _, valid = binding
    function = get()
    before = receiver_state(function)
    for i, parameter in enumerate(names):
        args = list(valid)
        args[i] = object()
        with raises_message(TypeError, texts.argument_prefix(parameter)):
            function(*args)
        with raises_message(TypeError, texts.argument_prefix(parameter)):
            function(**dict(zip(names, args)))
    assert receiver_state(function) == before


def test_methods_refuse_a_foreign_receiver(method_binding):
    name, _, receiver, _, _, valid = method_binding
    method = getattr(receiver, name.split(".")[1])
    for other in (5, None, ResamplingMethod.by_number_points(3)):
        with raises_message(
            TypeError, texts.not_convertible(type(other).__name__, receiver.__name__)
        ):
            method(other, *valid)


class ReadsPath:
    """A number whose conversion reads the path the call belongs to (a shared borrow of it)."""

    def __init__(self, value, path):
        self.value, self.path = value, path

    def __float__(self):
        self.path.length
        return float(self.value)

    def __index__(self):
        self.path.length
        return int(self.value)


def reading(value, path):
    """`value` with every number in it replaced by a ReadsPath (bools, None and objects kept)."""
    if isinstance(value, (float, int)) and not isinstance(value, bool):
        return ReadsPath(value, path)
    if isinstance(value, list):
        return [reading(v, path) for v in value]
    return value


# The methods that change their path: they hold it exclusively while they convert their arguments.
CHANGING = {"Path2D.add_associated_values"}


def test_methods_borrow_their_path_by_what_they_do(method_binding):
    """Reading the path while a method converts its arguments works for a method that only reads
    the path, and is refused for one that changes it."""
    name, get, _, _, _, valid = method_binding
    expected = outcome(get(), *valid)
    function = get()
    path = function.__self__
    hooked = [reading(v, path) for v in valid]
    assert any(h is not v for h, v in zip(hooked, valid))  # some argument reads the path
    before = repr(path)
    if name in CHANGING:
        with raises_message(RuntimeError, "Already mutably borrowed"):
            function(*hooked)
        assert repr(path) == before
    else:
        assert outcome(function, *hooked) == expected


def test_documented_defaults_are_the_defaults(binding):
    name, get, _, names, required, valid = binding
    signature, doc = documentation_of(name)
    defaults = documented_defaults(doc or name.split(".")[0] + signature)
    assert list(defaults) == names[required:]
    full = outcome(get(), *valid)
    for i in range(required, len(names)):
        later = dict(zip(names[i + 1 :], valid[i + 1 :]))
        default = defaults[names[i]]
        # Leaving parameter i out is the same as passing its documented default.
        omitted = outcome(get(), *valid[:i], **later)
        assert outcome(get(), *valid[:i], default, *valid[i + 1 :]) == omitted
        assert outcome(get(), *valid[:i], **{names[i]: default}, **later) == omitted
        if valid[i] is not default:
            # The valid argument differs from the default in a way the result shows.
            assert full != omitted, names[i]


def turning_path(angle):
    """Three points turning by `angle` at the middle one."""
    return Path2D(points=[[0.0, 0.0], [1.0, 0.0], [1.0 + math.cos(angle), math.sin(angle)]])


NOISY_ARC = [[0.0, 0.0], [1.0, 0.3], [2.0, 0.35], [3.0, 0.2], [4.0, -0.2]]


def arc_with_rmse(rmse):
    """NOISY_ARC scaled so that its circle fit over all points has this RMSE (found by bisection on
    the explicit argument; the RMSE scales with the coordinates)."""
    path = Path2D(points=NOISY_ARC)
    whole = path.find_circle_segments(0, 5, 1.0)
    assert len(whole) == 1
    low, high = 0.0, 1.0
    for _ in range(80):
        middle = (low + high) / 2
        low, high = (
            (low, middle) if path.find_circle_segments(0, 5, middle) == whole else (middle, high)
        )
    return Path2D(points=[[x * rmse / high, y * rmse / high] for x, y in NOISY_ARC])


# method -> (the parameter, the path and the arguments before the parameter for a threshold t: the
# result changes where the parameter crosses t). Each runs with t just above and just below the
# documented default d, so a default other than d (by more than a relative 1e-6) changes a result.
LINE = lambda t: Path2D(points=[[0.0, 0.0], [10.0, 0.0]])  # noqa: E731
THRESHOLD_PROBES = {
    "detect_corrupted_point_order": ("sus_angle", turning_path, lambda t: ()),
    "repair_corrupted_point_order": ("sus_angle", turning_path, lambda t: ()),
    "compute_circle_fit_curvature": ("max_rmse", arc_with_rmse, lambda t: ()),
    "find_circle_segments": ("max_rmse", arc_with_rmse, lambda t: (0, 5)),
    # The query point lies t beyond the last point, or t before an inner point.
    "index_from_point": ("epsilon", LINE, lambda t: ([10.0 + t, 0.0],)),
    "path_length_from_point": ("epsilon", LINE, lambda t: ([10.0 + t, 0.0],)),
    "sub_path": (
        "epsilon",
        lambda t: Path2D(points=[[0.0, 0.0], [10.0, 0.0], [20.0, 0.0]]),
        lambda t: ([10.0 - t, 0.0],),
    ),
    # The last sampling position lies t before the end.
    "resampled_path": (
        "epsilon",
        lambda t: Path2D(points=[[0.0, 0.0], [3.0 + t, 0.0]]),
        lambda t: (ResamplingMethod.by_sampling_distance(1.0, False), InterpolationMethod.Linear),
    ),
}


@pytest.mark.parametrize("side", [1e-6, -1e-6], ids=["above", "below"])
@pytest.mark.parametrize("name", list(THRESHOLD_PROBES))
def test_float_defaults_exactly(name, side):
    parameter, make_path, make_args = THRESHOLD_PROBES[name]
    default = documented_defaults(texts.PATH2D_METHOD_DOCS[name][1])[parameter]
    threshold = default * (1 + side)
    method = getattr(make_path(threshold), name)
    args = make_args(threshold)
    omitted = outcome(method, *args)
    assert outcome(method, *args, **{parameter: default}) == omitted
    # The path is sensitive right there: just beyond the threshold the result changes.
    assert outcome(method, *args, **{parameter: default * (1 + 2 * side)}) != omitted

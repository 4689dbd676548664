"""Every public text of the module, each written once: the module docstring, the documentation
(text signature and docstring) of every class and method, and the binder's generic messages.

The texts are part of the public contract and are kept word for word, odd wording included
(resampled_path documents "number_points" and "ResamplingType", associated_value_np's first line
says "associated_values_np", path_length_from_point returns "Option[int]"). test_contract.py
checks the module against this file; the parameter names and defaults the binder tests use are
read from the text signatures and first docstring lines below, so they are stated nowhere else.
"""

MODULE_DOC = "Useful tools for working with paths"

# A method's docstring starts with its call line; properties carry an empty docstring.
PATH2D_DOC = (
    "Path2D(points=None, x=None, y=None)\n"
    "\n"
    "Class storing a 2D path.\n"
    "\n"
    ":param points: List of points\n"
    ":param x: List of x coordinates\n"
    ":param y: List of y coordinates\n"
    "\n"
    ":type points: list[list[float]]\n"
    ":type x: list[float]\n"
    ":type y: list[float]"
)

# class name (as in __name__) -> (__text_signature__, __doc__)
CLASS_DOCS = {
    "Path2D": ("(points=None, x=None, y=None)", PATH2D_DOC),
    "ResamplingMethod": (None, None),
    "ResamplingMethod_ByNumberPoints": ("(number_points)", ""),
    "ResamplingMethod_BySamplingDistance": ("(sampling_distance, drop_last)", ""),
    "InterpolationMethod": (None, None),
    "ElasticBandMethod": (None, None),
}

# Path2D method name -> (__text_signature__, __doc__), in the order the class lists them.
PATH2D_METHOD_DOCS = {
    "compute_circle_fit_curvature": (
        "($self, max_rmse=0.15)",
        "compute_circle_fit_curvature(max_rmse=0.15)\n"
        "\n"
        "Computes the curvature by decomposing the path into arc segments.\n"
        "\n"
        ":param max_rmse: The maximum RMSE (root mean squared error) that is not exceeded when\n"
        "                    fitting the arc segments\n"
        "\n"
        ":type max_rmse: float\n"
        "\n"
        ":returns: The curvature of the path\n"
        ":rtype: list[float]",
    ),
    "find_circle_segments": (
        "($self, start, end, max_rmse=0.15)",
        "find_circle_segments(start, end, max_rmse=0.15)\n"
        "\n"
        "Decomposes the path into its circle segments, such that the maximum\n"
        "RMSE (root mean squared error) is not exceeded.\n"
        "\n"
        ":param start: Index of point to start from\n"
        ":param end: Index of point to stop with\n"
        ":param max_rmse: Maximum RMSE\n"
        "\n"
        ":type start: int\n"
        ":type end: int\n"
        ":type max_rmse: float\n"
        "\n"
        ":returns: The list of arc segments\n"
        ":rtype: list[tuple[int, int, float]]",
    ),
    "resampled_path": (
        "($self, resampling_method, resampling_type=..., epsilon=0.01)",
        "resampled_path(resampling_method, resampling_type=InterpolationMethod.Linear, epsilon=0.01)\n"
        "\n"
        "Resamples the path equidistantly using the given interpolation method.\n"
        "\n"
        ":param number_points: Number of points of the resampled path\n"
        ":param resampling_type: Method of interpolation\n"
        ":param epsilon: The distance within two points are considered equal\n"
        "\n"
        ":type number_points: int\n"
        ":type resampling_type: ResamplingType\n"
        ":type epsilon: float\n"
        "\n"
        ":returns: Resampled path\n"
        ":rtype: Path2D",
    ),
    "smoothed_path_elastic_band": (
        "($self, max_deviation, elastic_band_type=...)",
        "smoothed_path_elastic_band(max_deviation, elastic_band_type=ElasticBandMethod.OrthogonalBounds)\n"
        "\n"
        "Smoothes the path using an algorithm from Autoware [1]. A QP has to be solved for that.\n"
        "MEHROTRA'S PRIMAL-DUAL INTERIOR-POINT METHOD [2] is used as the solver.\n"
        "\n"
        "[1] https://autowarefoundation.github.io/autoware.universe/main/planning/path_smoother/docs/eb/\n"
        "[2] https://doi.org/10.1137/0802028\n"
        "\n"
        ":param max_deviation: Maximum deviation from the original path\n"
        ":param elastic_band_type: Type of constraining the deviation to the original path\n"
        "\n"
        ":type max_deviation: float\n"
        ":type elastic_band_type: ElasticBandType\n"
        "\n"
        ":returns: The smoothed path\n"
        ":rtype: Path2D",
    ),
    "smoothed_path_chaikin": (
        "($self, num_iterations)",
        "smoothed_path_chaikin(num_iterations)\n"
        "\n"
        "Smoothes the path using the Chaikin's path smoothing algorithm.\n"
        "\n"
        ":param num_iterations: Number of iterations used for Chaikin's path smoothing algorithm.\n"
        "\n"
        ":type num_iterations: int\n"
        "\n"
        ":returns: The smoothed path\n"
        ":rtype: Path2D",
    ),
    "index_from_point": (
        "($self, point, epsilon=0.01)",
        "index_from_point(point, epsilon=0.01)\n"
        "\n"
        "Returns the index of the nearest point on the path in front of the given point.\n"
        "If the point outside the path, None is returned\n"
        "\n"
        ":param point: Point of interest\n"
        ":param epsilon: The distance within two points are considered equal\n"
        "\n"
        ":type point: list[float]\n"
        ":type epsilon: float\n"
        "\n"
        ":returns: The index of the nearest point\n"
        ":rtype: Option[int]",
    ),
    "path_length_from_point": (
        "($self, point, epsilon=0.01)",
        "path_length_from_point(point, epsilon=0.01)\n"
        "\n"
        "Returns the path length from the first point to the given point.\n"
        "If the point outside the path, None is returned\n"
        "\n"
        ":param point: Point of interest\n"
        ":param epsilon: The distance within two points are considered equal\n"
        "\n"
        ":type point: list[float]\n"
        ":type epsilon: float\n"
        "\n"
        ":returns: The path length\n"
        ":rtype: Option[int]",
    ),
    "sub_path": (
        "($self, start=None, end=None, epsilon=0.01)",
        "sub_path(start=None, end=None, epsilon=0.01)\n"
        "\n"
        "Returns the sub path from start to end.\n"
        "If start is None, the path begins at the beginning.\n"
        "The same holds for end.\n"
        "The new path is not necessarily equidistant.\n"
        "\n"
        ":param start: Beginning of the sub path\n"
        ":param end: End of the sub path\n"
        ":param epsilon: The distance within two points are considered equal\n"
        "\n"
        ":type start: list[float]\n"
        ":type end: list[float]\n"
        ":type epsilon: float\n"
        "\n"
        ":returns: The sub path\n"
        ":rtype: Path2D",
    ),
    "detect_corrupted_point_order": (
        "($self, sus_angle=2.8)",
        "detect_corrupted_point_order(sus_angle=2.8)\n"
        "\n"
        "Returns the list of all indices where the path turns sharper than sus_angle.\n"
        "\n"
        ":param sus_angle: Every turn sharper than this angle is suspicious.\n"
        "\n"
        ":type sus_angle: float\n"
        "\n"
        ":returns: Indices of suspicious points\n"
        ":rtype: list[int]",
    ),
    "repair_corrupted_point_order": (
        "($self, sus_angle=2.8)",
        "repair_corrupted_point_order(sus_angle=2.8)\n"
        "\n"
        "Repairs corrupted point order by removing points that progress in the wrong direction.\n"
        "\n"
        ":param sus_angle: Every turn sharper than this angle is suspicious.\n"
        "\n"
        ":type sus_angle: float\n"
        "\n"
        ":returns: Repaired path\n"
        ":rtype: Path2D",
    ),
    "add_associated_values": (
        "($self, values)",
        "add_associated_values(values)\n"
        "\n"
        "Adds an associated value.\n"
        "\n"
        ":param values: The values that should be added as associated to the path\n"
        "\n"
        ":type values: list[float]\n"
        "\n"
        ":returns: The handle for accessing the associated values again\n"
        ":rtype: int",
    ),
    "associated_values": (
        "($self, handle)",
        "associated_values(handle)\n"
        "\n"
        "Returns the respective associated values.\n"
        "\n"
        ":param handle: The handle of the associated values\n"
        "\n"
        ":type handle: int\n"
        "\n"
        ":returns: The associated values\n"
        ":rtype: list[float]",
    ),
    "associated_value_np": (
        "($self, handle)",
        "associated_values_np(handle)\n"
        "\n"
        "Returns the respective associated values.\n"
        "\n"
        ":param handle: The handle of the associated values\n"
        "\n"
        ":type handle: int\n"
        "\n"
        ":returns: The associated values\n"
        ":rtype: numpy.ndarray",
    ),
}

# ResamplingMethod static method name -> (__text_signature__, __doc__)
RESAMPLING_METHOD_DOCS = {
    "by_number_points": (
        "(number_points)",
        "by_number_points(number_points)\n"
        "\n"
        "The path will be equidistantly resampled using the given number of points.\n"
        "\n"
        ":param number_points: Number of points\n"
        "\n"
        ":type number_points: int\n"
        "\n"
        ":returns: The resampling method\n"
        ":rtype: ResamplingMethod",
    ),
    "by_sampling_distance": (
        "(sampling_distance, drop_last=True)",
        "by_sampling_distance(sampling_distance, drop_last=True)\n"
        "\n"
        "The path will be resampled using the given sampling_distance.\n"
        "The distance between the last and second last point will differ from sampling distance.\n"
        "Setting drop_last=True will omit the last point.\n"
        "\n"
        ":param sampling_distance: Sampling distance\n"
        ":param drop_last: Omits the last point when true.\n"
        "\n"
        ":type sampling_distance: float\n"
        ":type drop_last: bool\n"
        "\n"
        ":returns: The resampling method\n"
        ":rtype: ResamplingMethod",
    ),
}


# ---- the binder's generic messages (the interpreter's own wording) ------------------------------


def missing(callable_name, names):
    quoted = [f"'{n}'" for n in names]
    listed = (
        " and ".join(quoted) if len(quoted) <= 2 else ", ".join(quoted[:-1]) + ", and " + quoted[-1]
    )
    plural = "" if len(names) == 1 else "s"
    return f"{callable_name}() missing {len(names)} required positional argument{plural}: {listed}"


def too_many(callable_name, required, count, given):
    takes = str(count) if required == count else f"from {required} to {count}"
    return f"{callable_name}() takes {takes} positional arguments but {given} were given"


def unexpected_keyword(callable_name, keyword):
    return f"{callable_name}() got an unexpected keyword argument '{keyword}'"


def multiple_values(callable_name, name):
    return f"{callable_name}() got multiple values for argument '{name}'"


def argument_prefix(name):
    """A TypeError from converting an argument starts with this."""
    return f"argument '{name}': "


def not_convertible(type_name, target):
    """Refusal of a receiver or of an argument of the wrong class (never prefixed for a receiver)."""
    return f"'{type_name}' object cannot be converted to '{target}'"


def no_constructor(class_name):
    return f"No constructor defined for {class_name}"


# ---- the module's own error texts -------------------------------------------------------------

WRONG_COMBINATION = "Create path either from points or coordinates"


def length_mismatch(got, expected):
    return f"The associated value has length {got}, although {expected} was expected"

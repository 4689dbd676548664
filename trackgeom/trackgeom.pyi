"""Useful tools for working with paths"""

# Type stubs of the native extension module. Units and sign conventions are in the docstrings of
# the properties below (the runtime properties carry empty docstrings); the package re-exports
# everything from here (trackgeom/__init__.pyi).

from typing import Any, ClassVar, Literal, SupportsFloat, SupportsIndex, final
from collections.abc import Sequence

import numpy as np
import numpy.typing as npt
from typing_extensions import TypeAlias, disjoint_base

__all__ = ["Path2D", "ResamplingMethod", "InterpolationMethod", "ElasticBandMethod"]

# Array-like inputs, as the runtime converts them: any sequence (list, tuple, ...) whose items
# convert to float (`__float__` or `__index__`), or a NumPy array of numbers. (A str is refused at
# run time; here its items, being str, are not numbers either.)
_Number: TypeAlias = SupportsFloat | SupportsIndex
_NumberArray: TypeAlias = npt.NDArray[np.floating[Any] | np.integer[Any] | np.bool_]
_Floats: TypeAlias = Sequence[_Number] | _NumberArray
# One point [x, y]: a sequence of exactly two numbers (checked at run time) or a NumPy array.
_Point: TypeAlias = Sequence[_Number] | _NumberArray
# Many points: a sequence of points, or a NumPy array of shape (n, 2).
_Points: TypeAlias = Sequence[_Point] | _NumberArray
# `drop_last` takes a Python bool or a NumPy bool, nothing else (not even an int).
_Bool: TypeAlias = bool | np.bool_

# Results: new float64 arrays, one-dimensional (n,) or two-dimensional (n, 2).
_Array1D: TypeAlias = np.ndarray[tuple[int], np.dtype[np.float64]]
_Array2D: TypeAlias = np.ndarray[tuple[int, int], np.dtype[np.float64]]

@final
class Path2D:
    """Class storing a 2D path."""

    def __new__(
        cls,
        points: _Points | None = None,
        x: _Floats | None = None,
        y: _Floats | None = None,
    ) -> Path2D: ...
    @property
    def points(self) -> list[list[float]]:
        """The points [x, y], in the caller's length unit, in path order."""
    @property
    def points_np(self) -> _Array2D:
        """The points as a float64 array of shape (n, 2), x in column 0; shape (0, 0) without points."""
    @property
    def x(self) -> list[float]:
        """The stored x coordinates (may be longer than `points` for a path built from x and y of unequal length)."""
    @property
    def x_np(self) -> _Array1D:
        """The stored x coordinates as a float64 array of shape (len(x),)."""
    @property
    def y(self) -> list[float]:
        """The stored y coordinates (may be longer than `points` for a path built from x and y of unequal length)."""
    @property
    def y_np(self) -> _Array1D:
        """The stored y coordinates as a float64 array of shape (len(y),)."""
    @property
    def path_length_per_point(self) -> list[float]:
        """Cumulative Euclidean length from the first point to each point (length unit; 0.0 at the first point; from `points`)."""
    @property
    def path_length_per_point_np(self) -> _Array1D:
        """`path_length_per_point` as a float64 array of shape (n,)."""
    @property
    def length(self) -> float:
        """Total length: the last entry of `path_length_per_point`, 0.0 for a path without points."""
    @property
    def orientation(self) -> list[float]:
        """Heading per point in radians, -pi to pi, counter-clockwise from +x (atan2 of the chord from the previous to the next point; one-sided at the ends; from `points`)."""
    @property
    def orientation_np(self) -> _Array1D:
        """`orientation` as a float64 array of shape (n,)."""
    @property
    def unit_tangent_vector(self) -> list[list[float]]:
        """Unit tangent [tx, ty] per point (dimensionless; central differences of `x` and `y`; [nan, nan] where both differences are 0)."""
    @property
    def unit_tangent_vector_np(self) -> _Array2D:
        """`unit_tangent_vector` as a float64 array of shape (n, 2); shape (0, 0) without points."""
    @property
    def curvature(self) -> list[float]:
        """Signed curvature per point, positive for a left (counter-clockwise) turn, in 1/length; from `x` and `y` with the point index as parameter, so it is the geometric curvature only for equidistant points; nan where the differences vanish."""
    @property
    def curvature_np(self) -> _Array1D:
        """`curvature` as a float64 array of shape (n,)."""
    def compute_circle_fit_curvature(self, max_rmse: _Number = 0.15) -> list[float]: ...
    def find_circle_segments(
        self, start: SupportsIndex, end: SupportsIndex, max_rmse: _Number = 0.15
    ) -> list[tuple[int, int, float]]: ...
    def resampled_path(
        self,
        resampling_method: ResamplingMethod,
        resampling_type: InterpolationMethod = ...,
        epsilon: _Number = 0.01,
    ) -> Path2D: ...
    def smoothed_path_elastic_band(
        self, max_deviation: _Number, elastic_band_type: ElasticBandMethod = ...
    ) -> Path2D | None: ...
    def smoothed_path_chaikin(self, num_iterations: SupportsIndex) -> Path2D: ...
    def index_from_point(self, point: _Point, epsilon: _Number = 0.01) -> int | None: ...
    def path_length_from_point(self, point: _Point, epsilon: _Number = 0.01) -> float | None: ...
    def sub_path(
        self, start: _Point | None = None, end: _Point | None = None, epsilon: _Number = 0.01
    ) -> Path2D | None: ...
    def detect_corrupted_point_order(self, sus_angle: _Number = 2.8) -> list[int]: ...
    def repair_corrupted_point_order(self, sus_angle: _Number = 2.8) -> Path2D: ...
    def add_associated_values(self, values: _Floats) -> int: ...
    def associated_values(self, handle: SupportsIndex) -> list[float] | None: ...
    def associated_value_np(self, handle: SupportsIndex) -> _Array1D | None: ...

@disjoint_base
class ResamplingMethod:
    """How many points a resampled path gets: a value of one of the two variant classes."""

    # Unhashable: the class defines equality without a hash.
    __hash__: ClassVar[None]  # type: ignore[assignment]
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...
    @staticmethod
    def by_number_points(number_points: SupportsIndex) -> ResamplingMethod: ...
    @staticmethod
    def by_sampling_distance(
        sampling_distance: _Number, drop_last: _Bool = True
    ) -> ResamplingMethod: ...

    # The variant classes. At run time they are named ResamplingMethod_ByNumberPoints and
    # ResamplingMethod_BySamplingDistance and are reachable only as these class attributes.
    @final
    class ByNumberPoints(ResamplingMethod):
        """`number_points` points spread evenly over the whole length."""

        __match_args__: ClassVar[tuple[Literal["number_points"]]]
        def __new__(cls, number_points: SupportsIndex) -> ResamplingMethod.ByNumberPoints: ...
        @property
        def number_points(self) -> int:
            """Number of points of the resampled path."""

    @final
    class BySamplingDistance(ResamplingMethod):
        """Points `sampling_distance` apart along the path (length unit); `drop_last` omits the end point."""

        __match_args__: ClassVar[tuple[Literal["sampling_distance"], Literal["drop_last"]]]
        def __new__(
            cls, sampling_distance: _Number, drop_last: _Bool
        ) -> ResamplingMethod.BySamplingDistance: ...
        @property
        def sampling_distance(self) -> float:
            """Distance between consecutive resampled points, in the path's length unit."""
        @property
        def drop_last(self) -> bool:
            """Whether the path's end point is omitted."""

@final
class InterpolationMethod:
    """How resampling interpolates between points."""

    Cubic: ClassVar[InterpolationMethod]
    """Catmull-Rom interpolation (value 0)."""
    Linear: ClassVar[InterpolationMethod]
    """Linear interpolation (value 1)."""
    __hash__: ClassVar[None]  # type: ignore[assignment]
    def __int__(self) -> int: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...

@final
class ElasticBandMethod:
    """How elastic band smoothing bounds the deviation of each interior point."""

    SquareBounds: ClassVar[ElasticBandMethod]
    """Each interior point may move within an axis-aligned square of half-side max_deviation (value 0)."""
    OrthogonalBounds: ClassVar[ElasticBandMethod]
    """Each interior point may move only along the path's normal, by at most max_deviation (value 1)."""
    __hash__: ClassVar[None]  # type: ignore[assignment]
    def __int__(self) -> int: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...

# Private: the native functions behind the package's modules (trackgeom.errors, ...). Use the
# public modules instead.

from typing import SupportsIndex, final

import numpy as np
from typing_extensions import TypeAlias

from .trackgeom import (
    ElasticBandMethod,
    InterpolationMethod,
    Path2D,
    ResamplingMethod,
    _Array1D,
    _Array2D,
    _Bool,
    _Floats,
    _Number,
    _Point,
    _Points,
)

_IndexArray: TypeAlias = np.ndarray[tuple[int], np.dtype[np.int64]]

def fatal_error_class() -> type[BaseException]: ...

# The vector kernels of orientation and curvature: 'avx512', 'avx2' or 'none' (for the tests).
def simd_kernels() -> str: ...

# trackgeom.frenet: the native frame that FrenetFrame wraps.
@final
class FrenetIndex:
    def __new__(cls, path: Path2D | _Points, closed: _Bool) -> FrenetIndex: ...
    @property
    def length(self) -> float: ...
    @property
    def closed(self) -> bool: ...
    @property
    def point_count(self) -> int: ...
    @property
    def native_bytes(self) -> int: ...
    def locate(
        self, points: _Points, max_distance: _Number
    ) -> tuple[_Array1D, _Array1D, _Array1D, _IndexArray, _Array2D]: ...
    def track(
        self, points: _Points, max_jump: _Number, max_distance: _Number
    ) -> tuple[_Array1D, _Array1D, _Array1D, _IndexArray, _Array2D]: ...
    def to_cartesian(self, s: _Floats, d: _Floats) -> _Array2D: ...
    def values_at(self, s: _Floats, values: _Floats) -> _Array1D: ...

# trackgeom.curvature
def curvature_along(path: Path2D, scale: _Number) -> _Array1D: ...

# trackgeom.clean
def drop_repeated_points(path: Path2D, tolerance: _Number = 0.0) -> tuple[Path2D, _IndexArray]: ...
def clean_track(
    path: Path2D,
    times: _Floats,
    max_speed: _Number | None = None,
    stop_speed: _Number | None = None,
    min_stop_duration: _Number = 0.0,
) -> tuple[Path2D, int, _IndexArray, _Array1D, _Array1D, list[tuple[int, int]]]: ...
def finite_bounds(path: Path2D) -> tuple[float, float, float, float, int, int]: ...

# trackgeom.loops
def resampled_loop(
    path: Path2D, resampling_method: ResamplingMethod, interpolation: InterpolationMethod
) -> Path2D: ...
def smoothed_loop_chaikin(path: Path2D, num_iterations: SupportsIndex) -> Path2D: ...
def smoothed_loop_elastic_band(
    path: Path2D, max_deviation: _Number, method: ElasticBandMethod
) -> Path2D | None: ...
def sub_path_loop(
    path: Path2D, start: _Point | None = None, end: _Point | None = None, epsilon: _Number = 0.01
) -> Path2D | None: ...

# trackgeom.explain
def elastic_band_status(
    path: Path2D, max_deviation: _Number, elastic_band_type: ElasticBandMethod
) -> str: ...

# trackgeom.geo
def lonlat_to_local(lon: _Floats, lat: _Floats, lon0: _Number, y0: _Number) -> _Array2D: ...
def local_to_lonlat(points: _Points, lon0: _Number, y0: _Number) -> _Array2D: ...
def lonlat_centre(lon: _Floats, lat: _Floats) -> tuple[float, float] | None: ...

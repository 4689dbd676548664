"""Useful tools for working with paths"""

from .trackgeom import ElasticBandMethod as ElasticBandMethod
from .trackgeom import InterpolationMethod as InterpolationMethod
from .trackgeom import Path2D as Path2D
from .trackgeom import ResamplingMethod as ResamplingMethod

__all__ = ["Path2D", "ResamplingMethod", "InterpolationMethod", "ElasticBandMethod"]
__version__: str

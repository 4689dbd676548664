"""Useful tools for working with paths"""

from .trackgeom import *  # noqa: F401,F403
from .trackgeom import __all__, __doc__  # noqa: F401

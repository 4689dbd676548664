"""Print the folder of NumPy's C headers (NumPy is a build requirement)."""

import numpy

print(numpy.get_include())

"""Print the folder and the file name of the OpenBLAS shared library that scipy-openblas32 ships,
one per line."""

import scipy_openblas32

print(scipy_openblas32.get_lib_dir())
print(scipy_openblas32.get_library(fullname=True))

"""Print the cmeel prefix that holds Eigen's CMake package (from the cmeel-eigen build requirement),
or nothing when no entry of sys.path has one."""

import os
import sys

for entry in sys.path:
    prefix = os.path.join(entry, "cmeel.prefix")
    if os.path.isfile(os.path.join(prefix, "share", "eigen3", "cmake", "Eigen3Config.cmake")):
        print(prefix)
        break

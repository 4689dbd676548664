"""A first look at trackgeom: build a path, read what it knows about itself."""

import math

from trackgeom import Path2D

# A quarter circle of radius 10, as a lane centre line might be recorded.
points = [[10 * math.cos(a / 20 * math.pi / 2), 10 * math.sin(a / 20 * math.pi / 2)] for a in range(21)]
path = Path2D(points=points)

print(f"{len(path.points)} points, length {path.length:.4f} (a quarter circle: {5 * math.pi:.4f})")
print("heading at start, middle, end (degrees):",
      [round(math.degrees(path.orientation[i]), 2) for i in (0, 10, 20)])
print("unit tangent at the middle point:", [round(c, 4) for c in path.unit_tangent_vector[10]])
print("path length per point, first three:", [round(s, 4) for s in path.path_length_per_point[:3]])

# From separate coordinate lists, and as NumPy arrays.
straight = Path2D(x=[0.0, 3.0, 6.0], y=[0.0, 4.0, 8.0])
print("straight path length:", straight.length)
print("points as an array:\n", straight.points_np)
print(repr(straight))

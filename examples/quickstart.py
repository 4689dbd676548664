"""A first look at trackgeom: build a path, read what it knows about itself, reshape it."""

import math

from trackgeom import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod

# A quarter circle of radius 10, as a lane centre line might be recorded.
points = [[10 * math.cos(a / 20 * math.pi / 2), 10 * math.sin(a / 20 * math.pi / 2)] for a in range(21)]
path = Path2D(points=points)

print(f"{len(path.points)} points, length {path.length:.4f} (a quarter circle: {5 * math.pi:.4f})")
print("heading at start, middle, end (degrees):",
      [round(math.degrees(path.orientation[i]), 2) for i in (0, 10, 20)])
print("unit tangent at the middle point:", [round(c, 4) for c in path.unit_tangent_vector[10]])

# Per-point values travel with the path through resampling, cutting and repair.
speed = path.add_associated_values([5.0 + 0.1 * i for i in range(21)])

# Resample every metre with Catmull-Rom interpolation.
resampled = path.resampled_path(ResamplingMethod.by_sampling_distance(1.0), InterpolationMethod.Cubic)
print(f"resampled: {len(resampled.points)} points; speed there: {[round(v, 2) for v in resampled.associated_values(speed)[:4]]} ...")

# Where along the path is a point seen from the side, and what lies between two such points?
print("path length at (6.5, 6.9):", round(path.path_length_from_point([6.5, 6.9]), 4))
part = path.sub_path(start=[9.0, 3.0], end=[3.0, 9.0])
print(f"sub path: {len(part.points)} points, length {part.length:.4f}")

# The circle the path lies on, found by arc segmentation: curvature 1/10.
print("arc segments:", [(s, e, round(k, 4)) for s, e, k in path.find_circle_segments(0, 21)])

# Smoothing by corner cutting, and a recorded path with a point out of order.
print("Chaikin, 2 passes:", len(path.smoothed_path_chaikin(2).points), "points")
# Elastic band: interior points may move 0.2 along their normals; a QP keeps the bends gentle.
noisy = Path2D(points=[[x, 0.3 * (-1) ** round(x)] for x in range(8)])
band = noisy.smoothed_path_elastic_band(0.2, ElasticBandMethod.OrthogonalBounds)
print("elastic band, y before/after:", noisy.y, [round(v, 3) for v in band.y])
glitch = Path2D(points=[[0, 0], [1, 0], [2, 0], [1.5, 0], [3, 0]])
print("suspicious points:", glitch.detect_corrupted_point_order(), "-> repaired:",
      glitch.repair_corrupted_point_order().points)

# From separate coordinate lists, and as NumPy arrays.
straight = Path2D(x=[0.0, 3.0, 6.0], y=[0.0, 4.0, 8.0])
print("points as an array:\n", straight.points_np)
print(repr(straight))

// Paths taken as closed loops: the last point is joined to the first, and no point is an end.
//
// A last point equal to the first (a loop written out closed) is the loop's closing point, not a
// point of its own: every operation here leaves it out (with its associated values) before it
// starts. The results are open paths that list the loop's points once, with the associated
// values carried like the coordinates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "path2d/record/path2d.hpp"

namespace tg::loops {

// The number of points of the loop: the path's, less a closing point.
std::size_t loop_size(const Path2D& path);

// Path length from the first point to each of the first m points, then around to the first
// point again (m + 1 values, the last one the loop's length).
Values loop_lengths(std::span<const Point> points, std::size_t m);

// `method` positions around the loop from the first point: by_number_points(k) gives k points
// evenly spaced around it (none at the seam twice); by_sampling_distance(d) one every d up to,
// not including, the first point again (`drop_last` has no last point to act on). Linear or
// Catmull-Rom interpolation with neighbours taken across the seam; associated values alike. A
// loop of fewer than two points is copied. A count of 0 or a distance that is not positive
// and finite is an internal failure (the binding refuses them first).
Path2D resampled_loop(const Path2D& path, const ResamplingMethod& method,
                      InterpolationMethod interpolation);

// Chaikin's corner cutting around the loop: every segment, the closing one included, gives its
// points at one and three quarters; nothing is kept fixed. m·2^k points after k passes;
// associated values are cut the same way. A loop of fewer than two points is copied.
Path2D smoothed_loop_chaikin(const Path2D& path, std::uint64_t num_iterations);

// The elastic band around the loop: the same least squares of second differences over a box as
// Path2D::smoothed_path_elastic_band, with the differences taken cyclically and every point free
// to move (OrthogonalBounds: along the normal of the heading from its neighbour before to its
// neighbour after, across the seam too). Associated values stay with their points. A loop of
// fewer than three points comes back as it is. Nothing where the open band gives nothing.
std::optional<Path2D> smoothed_loop_elastic_band(const Path2D& path, double max_deviation,
                                                 ElasticBandMethod method);

// A position on the loop: the segment from point `index` to the next (cyclically), and the
// fraction `parameter` in [0, 1) along it.
struct LoopProjection {
  std::size_t index;
  double parameter;
  Point point;
  double distance;
};

// The nearest point of the loop (the closing segment included; the first of equally near
// ones); nothing for an empty path.
std::optional<LoopProjection> nearest_loop_projection(const Path2D& path, Point query);

// The part of the loop from `start` to `end` in the loop's direction, across the seam when
// `end` comes before `start`: both are projected onto the loop; an absent start is the first
// point, an absent end the first point after a full lap. Foot points are inserted unless they
// coincide within epsilon (box test) with the neighbouring point, and associated values are
// interpolated linearly there, as sub_path does. Equal projections give one point. Nothing for
// an empty path.
std::optional<Path2D> sub_path_loop(const Path2D& path, std::optional<Point> start,
                                    std::optional<Point> end, double epsilon);

}  // namespace tg::loops

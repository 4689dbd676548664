// Projecting an outside point onto a path: the nearest foot point on one of its segments.
//
// The arithmetic below is written out in a fixed order on purpose: callers compare results
// bit for bit, so no step may be regrouped or fused.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "numeric/coincide.hpp"
#include "path2d/record/path2d.hpp"
#include "runtime/interrupt.hpp"

namespace tg {

namespace {

Projection at_path_point(std::size_t index, const Point& p) {
  return Projection{index, p, 0.0, 0.0};
}

}  // namespace

std::optional<Projection> Path2D::nearest_projection(Point point, double epsilon) const {
  const std::size_t n = points.size();
  if (n == 0) return std::nullopt;

  // The ends are tested first, the first point before the last one, so a point near both ends
  // of a closed path lands at index 0 and an end query costs constant time.
  if (coincide(point, points.front(), epsilon)) return at_path_point(0, points.front());
  if (coincide(point, points.back(), epsilon)) return at_path_point(n - 1, points.back());

  const double px = point[0];
  const double py = point[1];
  std::optional<Projection> best;
  // Segments are scanned in blocks, with one Ctrl-C poll per block, so that the inner loop
  // carries nothing but the projection.
  constexpr std::size_t kBlock = 4096;
  InterruptPoll poll;
  for (std::size_t begin = 0; begin + 1 < n; begin += kBlock) {
    const std::size_t end = std::min(n - 1, begin + kBlock);
    poll.tick(static_cast<std::uint32_t>(end - begin));
    for (std::size_t i = begin; i < end; ++i) {
      const Point& a = points[i];
      const double dx = points[i + 1][0] - a[0];
      const double dy = points[i + 1][1] - a[1];
      const double squared_length = dx * dx + dy * dy;
      const double t = ((px - a[0]) * dx + (py - a[1]) * dy) / squared_length;
      // t = 1 belongs to the next segment (as its t = 0); a zero-length segment gives NaN or an
      // infinite t and is never taken.
      if (!(t >= 0.0 && t < 1.0)) continue;
      const double qx = a[0] + dx * t;
      const double qy = a[1] + dy * t;
      const double ex = qx - px;
      const double ey = qy - py;
      const double distance = std::sqrt(ex * ex + ey * ey);
      // Strictly smaller only: among equal distances the lowest index stays.
      if (best && !(distance < best->distance)) continue;
      best = Projection{i, Point{qx, qy}, t, distance};
    }
  }
  return best;
}

std::optional<double> Path2D::path_length_from_point(Point point, double epsilon) const {
  const std::optional<Projection> projection = nearest_projection(point, epsilon);
  if (!projection) return std::nullopt;

  const std::size_t i = projection->index;
  const std::size_t n = points.size();
  const Values& lengths = path_length_per_point();
  if (i + 1 >= n) return lengths[i];

  // Computed again from the query point rather than read from the projection: under the
  // first-point rule this is the signed offset of the query point along the first segment.
  const Point& a = points[i];
  const double dx = points[i + 1][0] - a[0];
  const double dy = points[i + 1][1] - a[1];
  const double squared_length = dx * dx + dy * dy;
  // Only the first-point rule can reach a zero-length segment here (a scan candidate never
  // has one); the offset is then undefined and the point sits at the path's start.
  if (squared_length == 0.0) return lengths[i];
  return lengths[i] + std::sqrt(squared_length) *
                          (((point[0] - a[0]) * dx + (point[1] - a[1]) * dy) / squared_length);
}

}  // namespace tg

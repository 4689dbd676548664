// The elastic band around a closed loop.
#include <cmath>
#include <span>

#include "loops/loops.hpp"
#include "path2d/smoothing/elastic_band.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/memory.hpp"

namespace tg::loops {

std::optional<Path2D> smoothed_loop_elastic_band(const Path2D& path, double max_deviation,
                                                 ElasticBandMethod method) {
  const std::size_t m = loop_size(path);
  const std::span<const Point> loop(path.points.data(), m);
  // Each point's heading from its neighbour before to its neighbour after, across the seam
  // too: the direction the open band takes from Path2D::orientation at interior points.
  Values heading;
  if (method == ElasticBandMethod::OrthogonalBounds && m >= 3) {
    heading = uninitialized<double>(m);
    InterruptPoll poll;
    for (std::size_t j = 0; j < m; ++j) {
      poll.tick();
      const Point& a = loop[j == 0 ? m - 1 : j - 1];
      const Point& b = loop[j + 1 == m ? 0 : j + 1];
      heading[j] = std::atan2(b[1] - a[1], b[0] - a[0]);
    }
  }
  std::optional<Points> band = elastic_band(loop, heading, max_deviation, method, true);
  if (!band) return std::nullopt;
  if (m < 3) return path.clone();  // nothing moved: as it is, like the other tiny loops here
  Path2D result = Path2D::from_points(std::move(*band));
  result.associated_values.reserve(path.associated_values.size());
  for (const Values& v : path.associated_values) {
    result.associated_values.emplace_back(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m));
  }
  return result;
}

}  // namespace tg::loops

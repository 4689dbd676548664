// Chaikin's corner cutting.
#include <cstdint>
#include <limits>

#include "path2d/mod/path2d.hpp"
#include "util/memory.hpp"
#include "util/error.hpp"
#include "util/interrupt.hpp"

namespace tg {

namespace {

// The result has n * 2^passes points. Checked before the first pass, so that an impossible
// request fails at once instead of after the passes before it have filled the memory:
// "capacity overflow" when that many points cannot be stored at all, MemoryError when the
// result (its points and its x and y, 32 bytes a point) exceeds the machine's memory.
void check_final_point_count(std::size_t n, std::uint64_t passes) {
  constexpr std::size_t digits = std::numeric_limits<std::size_t>::digits;
  if (passes >= digits || n > (std::numeric_limits<std::size_t>::max() >> passes)) {
    fail("capacity overflow");
  }
  const std::size_t count = n << passes;
  check_capacity<Point>(count);
  check_memory(count, sizeof(Point) + 2 * sizeof(double));
}

}  // namespace

Path2D Path2D::smoothed_path_chaikin(std::uint64_t num_iterations) const {
  if (points.size() < 2) return clone();
  check_final_point_count(points.size(), num_iterations);

  const Point first = points.front();
  const Point last = points.back();
  Points current = points;
  InterruptPoll poll;
  for (std::uint64_t pass = 0; pass < num_iterations; ++pass) {
    const std::size_t len = current.size();
    Points next;
    reserve_bulk(next, 2 * len);
    next.push_back(first);
    for (std::size_t j = 0; j + 1 < len; ++j) {
      poll.tick();
      const Point& p = current[j];
      const Point& q = current[j + 1];
      // Each product is rounded on its own before the sum (no fused multiply-add).
      const double p75x = 0.75 * p[0];
      const double p75y = 0.75 * p[1];
      const double p25x = 0.25 * p[0];
      const double p25y = 0.25 * p[1];
      const double q25x = 0.25 * q[0];
      const double q25y = 0.25 * q[1];
      const double q75x = 0.75 * q[0];
      const double q75y = 0.75 * q[1];
      next.push_back({p75x + q25x, p75y + q25y});
      next.push_back({p25x + q75x, p25y + q75y});
    }
    next.push_back(last);
    current = std::move(next);
  }

  return from_points(std::move(current));
}

}  // namespace tg

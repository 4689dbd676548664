// Chaikin's corner cutting.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "path2d/record/path2d.hpp"
#include "runtime/error.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/memory.hpp"

namespace tg {

namespace {

// The result has n * 2^passes points. Checked before the first pass, so that an impossible
// request fails at once instead of after the passes before it have filled the memory:
// "capacity overflow" when that many points cannot be stored at all, MemoryError when the
// result (16 bytes a point) exceeds the machine's memory.
void check_final_point_count(std::size_t n, std::uint64_t passes) {
  constexpr std::size_t digits = std::numeric_limits<std::size_t>::digits;
  if (passes >= digits || n > (std::numeric_limits<std::size_t>::max() >> passes)) {
    fail("capacity overflow");
  }
  const std::size_t count = n << passes;
  check_capacity<Point>(count);
  check_memory(count, sizeof(Point));
}

}  // namespace

Path2D Path2D::smoothed_path_chaikin(std::uint64_t num_iterations) const {
  if (points.size() < 2) return clone();
  check_final_point_count(points.size(), num_iterations);

  // All passes run in one buffer of the final size. A pass turns the len points at its front
  // into 2 len points, walking backwards: the pair (j, j + 1) goes to 2j + 1 and 2j + 2, which
  // for j >= 1 lie beyond j + 1 and so only overwrite points that later pairs (all below j) no
  // longer read; both points of a pair are read before its results are written.
  const std::size_t n = points.size();
  const Point first = points.front();
  const Point last = points.back();
  Points w = uninitialized<Point>(n << num_iterations);
  std::copy(points.begin(), points.end(), w.begin());
  InterruptPoll poll;
  for (std::size_t len = n, pass = 0; pass < num_iterations; ++pass, len *= 2) {
    Point* out = w.data();
    out[2 * len - 1] = last;
    for (std::size_t j = len - 1; j-- > 0;) {
      const Point p = out[j];
      const Point q = out[j + 1];
      // Each product is rounded on its own before the sum (no fused multiply-add).
      const double p75x = 0.75 * p[0];
      const double p75y = 0.75 * p[1];
      const double p25x = 0.25 * p[0];
      const double p25y = 0.25 * p[1];
      const double q25x = 0.25 * q[0];
      const double q25y = 0.25 * q[1];
      const double q75x = 0.75 * q[0];
      const double q75y = 0.75 * q[1];
      out[2 * j + 1] = {p75x + q25x, p75y + q25y};
      out[2 * j + 2] = {p25x + q75x, p25y + q75y};
      poll.tick();
    }
    out[0] = first;
  }

  return from_points(std::move(w));
}

}  // namespace tg

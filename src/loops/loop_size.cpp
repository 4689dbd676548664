/*
 * Counts a loop's own points, leaving out a last point equal to the first, and sums segment
 * lengths around the loop, the closing segment included.
 */
#include <cmath>

#include "loops/loops.hpp"
#include "runtime/memory.hpp"

namespace tg::loops {

std::size_t loop_size(const Path2D& path) {
  const std::size_t n = path.size();
  // Needs two points, so a lone point still counts as one.
  if (n >= 2 && path.points.front() == path.points.back()) return n - 1;
  return n;
}

Values loop_lengths(std::span<const Point> p, std::size_t m) {
  Values t = uninitialized<double>(m + 1);
  t[0] = 0.0;
  for (std::size_t j = 0; j < m; ++j) {
    const Point& a = p[j];
    const Point& b = p[(j + 1) % m];
    t[j + 1] = t[j] + std::hypot(b[0] - a[0], b[1] - a[1]);
  }
  return t;
}

}  // namespace tg::loops

// Chaikin's corner cutting around a closed loop.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "loops/loops.hpp"
#include "runtime/error.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/memory.hpp"

namespace tg::loops {

namespace {

// m·2^passes items of `bytes` bytes each: "capacity overflow" when the count cannot be
// represented, MemoryError when it exceeds the machine's memory; checked before the first pass.
std::size_t final_count(std::size_t m, std::uint64_t passes, std::size_t bytes) {
  constexpr std::size_t digits = std::numeric_limits<std::size_t>::digits;
  if (passes >= digits || m > (std::numeric_limits<std::size_t>::max() >> passes))
    fail("capacity overflow");
  const std::size_t count = m << passes;
  check_capacity<Point>(count);
  check_memory(count, bytes);
  return count;
}

// All passes in one buffer of the final size holding `m` items at its front. A pass turns len
// items into 2 len, walking backwards: the pair (j, j + 1 mod len) goes to 2j and 2j + 1. The
// closing pair (len - 1, 0) goes first, while item 0 is still in place; for every other j the
// targets lie at or beyond j + 1, which later pairs (all below j) no longer read.
template <class T, class Cut>
void cut_corners(BulkVector<T>& w, std::size_t m, std::uint64_t passes, Cut cut,
                 InterruptPoll& poll) {
  for (std::size_t len = m, pass = 0; pass < passes; ++pass, len *= 2) {
    T* out = w.data();
    for (std::size_t j = len; j-- > 0;) {
      const T p = out[j];
      const T q = out[j + 1 == len ? 0 : j + 1];
      out[2 * j] = cut(p, q, 0.75, 0.25);
      out[2 * j + 1] = cut(p, q, 0.25, 0.75);
      poll.tick();
    }
  }
}

}  // namespace

Path2D smoothed_loop_chaikin(const Path2D& path, std::uint64_t num_iterations) {
  const std::size_t m = loop_size(path);
  if (m < 2) return path.clone();
  const std::size_t per_point = sizeof(Point) + sizeof(double) * path.associated_values.size();
  const std::size_t count = final_count(m, num_iterations, per_point);

  InterruptPoll poll;
  Points w = uninitialized<Point>(count);
  std::copy(path.points.begin(), path.points.begin() + static_cast<std::ptrdiff_t>(m), w.begin());
  // Each product is rounded on its own before the sum (no fused multiply-add).
  cut_corners(
      w, m, num_iterations,
      [](const Point& p, const Point& q, double a, double b) {
        const double px = a * p[0], py = a * p[1], qx = b * q[0], qy = b * q[1];
        return Point{px + qx, py + qy};
      },
      poll);
  std::vector<Values> values;
  values.reserve(path.associated_values.size());
  for (const Values& v : path.associated_values) {
    Values c = uninitialized<double>(count);
    std::copy(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m), c.begin());
    cut_corners(
        c, m, num_iterations,
        [](double p, double q, double a, double b) {
          const double pa = a * p, qb = b * q;
          return pa + qb;
        },
        poll);
    values.push_back(std::move(c));
  }
  Path2D result = Path2D::from_points(std::move(w));
  result.associated_values = std::move(values);
  return result;
}

}  // namespace tg::loops

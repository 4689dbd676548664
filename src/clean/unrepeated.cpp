#include <cmath>

#include "clean/clean.hpp"
#include "runtime/interrupt.hpp"

namespace tg::clean {

namespace {

bool finite(const Point& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

}  // namespace

Indices unrepeated_indices(std::span<const Point> points, double tolerance) {
  Indices kept;
  kept.reserve(points.size());
  InterruptPoll poll;
  const Point* last = nullptr;
  for (std::size_t i = 0; i < points.size(); ++i) {
    poll.tick();
    const Point& p = points[i];
    if (!finite(p)) continue;
    if (last) {
      const double dx = p[0] - (*last)[0];
      const double dy = p[1] - (*last)[1];
      if (tolerance == 0.0 ? (dx == 0.0 && dy == 0.0) : std::hypot(dx, dy) <= tolerance) continue;
    }
    kept.push_back(i);
    last = &p;
  }
  return kept;
}

Bounds finite_bounds(std::span<const Point> points) {
  Bounds b{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL, 0};
  for (const Point& p : points) {
    if (!finite(p)) continue;
    b.min_x = std::min(b.min_x, p[0]);
    b.max_x = std::max(b.max_x, p[0]);
    b.min_y = std::min(b.min_y, p[1]);
    b.max_y = std::max(b.max_y, p[1]);
    ++b.finite;
  }
  return b;
}

}  // namespace tg::clean

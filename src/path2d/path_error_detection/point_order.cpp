// Detection and removal of points where the path reverses direction.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "path2d/mod/path2d.hpp"

namespace tg {

namespace {

double heading(const Point& from, const Point& to) {
  return std::atan2(to[1] - from[1], to[0] - from[0]);
}

// Turn angle in [0, pi] between two headings in [-pi, pi].
double turn_angle(double h_in, double h_out) {
  const double d = std::fabs(h_out - h_in);
  return d <= std::numbers::pi ? d : std::fabs(2.0 * std::numbers::pi - d);
}

// NaN on either side never qualifies.
bool suspicious(double turn, double sus_angle) { return turn >= sus_angle; }

// Keeps the elements of v whose index is marked in keep (indices past keep.size() are kept).
template <class T>
void compact(std::vector<T>& v, const std::vector<std::uint8_t>& keep) {
  std::size_t w = 0;
  for (std::size_t r = 0; r < v.size(); ++r) {
    if (r >= keep.size() || keep[r]) v[w++] = v[r];
  }
  v.resize(w);
}

}  // namespace

std::vector<std::size_t> Path2D::detect_corrupted_point_order(double sus_angle) const {
  std::vector<std::size_t> found;
  const std::size_t n = points.size();
  if (n < 3) return found;
  double h_in = heading(points[0], points[1]);
  for (std::size_t j = 1; j + 1 < n; ++j) {
    const double h_out = heading(points[j], points[j + 1]);
    if (suspicious(turn_angle(h_in, h_out), sus_angle)) found.push_back(j);
    h_in = h_out;
  }
  return found;
}

// Removing all points reported by one detection and detecting again changes the turn angle
// only at the surviving neighbours of removed points: every other point keeps both neighbours
// and so its angle, which the previous detection found unsuspicious. Each round therefore
// re-examines just those neighbours, on a linked list of the surviving points, and the arrays
// are compacted once at the end. This gives the same points as repeated full detections and
// removals, in linear time instead of quadratic.
Path2D Path2D::repair_corrupted_point_order(double sus_angle) const {
  Path2D repaired;
  repaired.points = points;
  repaired.x = x;
  repaired.y = y;
  repaired.associated_values = associated_values;

  std::vector<std::size_t> removed = detect_corrupted_point_order(sus_angle);
  if (removed.empty()) return repaired;

  const std::size_t n = points.size();
  std::vector<std::uint8_t> alive(n, 1);
  std::vector<std::size_t> prev(n), next(n);
  for (std::size_t i = 0; i < n; ++i) {
    prev[i] = i - 1;  // wraps for i = 0; never read, the first point is never removed
    next[i] = i + 1;
  }
  std::vector<std::size_t> candidates;
  while (!removed.empty()) {
    for (std::size_t u : removed) alive[u] = 0;
    candidates.clear();
    for (std::size_t u : removed) {
      const std::size_t a = prev[u];
      const std::size_t b = next[u];
      next[a] = b;
      prev[b] = a;
      if (alive[a] && a != 0) candidates.push_back(a);
      if (alive[b] && b != n - 1) candidates.push_back(b);
    }
    // A point next to two removed runs is a candidate twice; examine it once.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    removed.clear();
    for (std::size_t j : candidates) {
      const Point& q = points[j];
      if (suspicious(turn_angle(heading(points[prev[j]], q), heading(q, points[next[j]])),
                     sus_angle)) {
        removed.push_back(j);
      }
    }
  }

  compact(repaired.points, alive);
  compact(repaired.x, alive);
  compact(repaired.y, alive);
  for (Values& values : repaired.associated_values) compact(values, alive);
  return repaired;
}

}  // namespace tg

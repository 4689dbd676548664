// Detection and removal of points where the path reverses direction.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "path2d/mod/path2d.hpp"
#include "util/copy_in_blocks.hpp"
#include "util/interrupt.hpp"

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

// The elements of v whose index is marked in keep (indices past keep.size() are kept), in a
// new vector of `kept` elements or fewer.
template <class T>
std::vector<T> compacted(const std::vector<T>& v, const std::vector<std::uint8_t>& keep,
                         std::size_t kept) {
  std::vector<T> out;
  reserve_checked(out, std::min(kept, v.size()));
  InterruptPoll poll;
  for (std::size_t r = 0; r < v.size(); ++r) {
    poll.tick();
    if (r >= keep.size() || keep[r]) out.push_back(v[r]);
  }
  return out;
}

}  // namespace

std::vector<std::size_t> Path2D::detect_corrupted_point_order(double sus_angle) const {
  std::vector<std::size_t> found;
  const std::size_t n = points.size();
  if (n < 3) return found;
  double h_in = heading(points[0], points[1]);
  InterruptPoll poll;
  for (std::size_t j = 1; j + 1 < n; ++j) {
    poll.tick();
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
  // The result is built from the input at the end (copied, or compacted), so that the long
  // parts can be stopped before anything large has been copied.
  std::vector<std::size_t> removed = detect_corrupted_point_order(sus_angle);
  Path2D repaired;
  if (removed.empty()) {
    repaired.points = copy_in_blocks(std::span<const Point>(points));
    repaired.x = copy_in_blocks(std::span<const double>(x));
    repaired.y = copy_in_blocks(std::span<const double>(y));
    for (const Values& values : associated_values)
      repaired.associated_values.push_back(copy_in_blocks(std::span<const double>(values)));
    return repaired;
  }

  const std::size_t n = points.size();
  std::vector<std::uint8_t> alive(n, 1);
  std::vector<std::size_t> prev(n), next(n);
  InterruptPoll poll;
  for (std::size_t i = 0; i < n; ++i) {
    poll.tick();
    prev[i] = i - 1;  // wraps for i = 0; never read, the first point is never removed
    next[i] = i + 1;
  }
  std::size_t kept = n;
  std::vector<std::size_t> candidates;
  while (!removed.empty()) {
    poll.tick(static_cast<std::uint32_t>(std::min<std::size_t>(removed.size(), 1u << 20)));
    kept -= removed.size();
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
    poll.tick(static_cast<std::uint32_t>(std::min<std::size_t>(candidates.size(), 1u << 20)));
    for (std::size_t j : candidates) {
      const Point& q = points[j];
      if (suspicious(turn_angle(heading(points[prev[j]], q), heading(q, points[next[j]])),
                     sus_angle)) {
        removed.push_back(j);
      }
    }
  }

  repaired.points = compacted(points, alive, kept);
  repaired.x = compacted(x, alive, kept);
  repaired.y = compacted(y, alive, kept);
  for (const Values& values : associated_values)
    repaired.associated_values.push_back(compacted(values, alive, kept));
  return repaired;
}

}  // namespace tg

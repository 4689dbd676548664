// Building a frame: the points, their stations and the two segment trees.
#include "frenet/frame.hpp"

#include <algorithm>
#include <cmath>

#include "runtime/interrupt.hpp"

namespace tg::frenet {

std::variant<Frame, std::string> Frame::build(Points points, bool closed) {
  const std::size_t n = points.size();
  bool distinct = false;
  InterruptPoll poll;
  for (std::size_t i = 0; i < n; ++i) {
    poll.tick();
    if (!std::isfinite(points[i][0]) || !std::isfinite(points[i][1]))
      return "coordinates must be finite (point " + std::to_string(i) + " is not)";
    if (i > 0 && points[i] != points[i - 1]) distinct = true;
  }
  if (!distinct) {
    return "a frame needs at least 2 distinct points (got " + std::to_string(n) +
           (n == 1 ? " point)" : " points)");
  }

  Frame f;
  f.given_ = n;
  f.closed_ = closed;
  // A loop is closed by a segment from the last point back to the first, unless they coincide.
  if (closed && points.back() != points.front()) {
    points.reserve(n + 1);
    points.push_back(points.front());
  }
  f.points_ = std::move(points);

  // Stations: s[i] = s[i-1] + |p[i] - p[i-1]|, summed in path order as the path length of a
  // Path2D is, so that an open frame's length equals its path's.
  const std::size_t m = f.points_.size();
  f.stations_ = uninitialized<double>(m);
  double sum = 0.0;
  f.stations_[0] = sum;
  for (std::size_t i = 1; i < m; ++i) {
    poll.tick();
    const double dx = f.points_[i][0] - f.points_[i - 1][0];
    const double dy = f.points_[i][1] - f.points_[i - 1][1];
    const double segment = std::sqrt(dx * dx + dy * dy);
    f.longest_segment_ = std::max(f.longest_segment_, segment);
    sum = sum + segment;
    f.stations_[i] = sum;
  }
  if (!std::isfinite(sum)) return "the path is too long: its length is not a finite number";
  f.last_segment_ = m - 2;
  while (f.stations_[f.last_segment_ + 1] == f.stations_[f.last_segment_]) --f.last_segment_;

  // The coarse index of stations: a stretch per 2 segments.
  const std::size_t stretches = std::max<std::size_t>(1, (m - 1) / 2);
  f.stretch_scale_ = static_cast<double>(stretches) / sum;
  f.stretch_start_ = BulkVector<std::size_t>(stretches);
  for (std::size_t k = 0, j = 0; k < stretches; ++k) {
    poll.tick();
    const double start = static_cast<double>(k) / f.stretch_scale_;
    while (j + 1 < m && f.stations_[j + 1] <= start) ++j;
    f.stretch_start_[k] = j;
  }

  const BulkVector<Box> blocks = block_boxes(f.points_);
  f.spatial_ = SegmentTree(blocks, SegmentTree::Order::Hilbert);
  f.sequence_ = SegmentTree(blocks, SegmentTree::Order::Path);
  return f;
}

std::size_t Frame::heap_bytes() const noexcept {
  return points_.capacity() * sizeof(Point) + stations_.capacity() * sizeof(double) +
         stretch_start_.capacity() * sizeof(std::size_t) + spatial_.heap_bytes() +
         sequence_.heap_bytes();
}

}  // namespace tg::frenet

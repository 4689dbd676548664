// Locating points in a frame: the nearest point of the path (or of a stretch of it) by a
// best-first search of a segment tree.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "frenet/frame.hpp"
#include "runtime/interrupt.hpp"

namespace tg::frenet {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

constexpr std::size_t no_vertex = static_cast<std::size_t>(-1);

// The nearest foot point found so far.
struct Best {
  bool found = false;
  double distance = inf;
  double station = 0.0;  // not wrapped: up to the length of a loop
  std::size_t segment = 0;
  std::size_t vertex = no_vertex;  // the vertex the foot point is on, if it is on one
  Point offset{};                  // from the foot point to the query
  Point foot{};
};

// A stretch of the path: segments first..last, the foot point limited to parameters
// [t_first, 1] on the first one and [0, t_last] on the last one.
struct Stretch {
  std::size_t first;
  double t_first;
  std::size_t last;
  double t_last;
};

// One search at a time (a call's own: nothing in it is shared).
//
// The tree is searched depth first, nearest box first, and a subtree is skipped once its box is
// farther than the best foot point found so far: the first descent finds a near answer, after
// which little else is opened.
class Search {
 public:
  Search(const Frame& frame, double max_distance)
      : frame_(frame),
        points_(frame.points()),
        stations_(frame.stations()),
        max_distance_(max_distance) {
    for (std::size_t level = 0, span = 1; level < frame.path_tree().levels(); ++level) {
      spans_.push_back(span);
      span *= kFanout;
    }
  }

  // The nearest point of the whole path to q, if it is nearer than `best`. The block of the
  // previous answer is tried first: queries often come in path order (a trace), and a near
  // answer found early keeps the search from opening nodes that cannot hold a nearer one.
  void whole(double qx, double qy, Best& best) {
    const SegmentTree& tree = frame_.spatial_tree();
    const auto scan_block = [&](std::size_t block) {
      tick();
      const std::size_t first = block * kBlock;
      const std::size_t end = std::min(first + kBlock, points_.size() - 1);
      for (std::size_t k = first; k < end; ++k) consider(k, 0.0, 1.0, qx, qy, best);
    };
    start(best);
    const std::size_t warm = last_block_;
    scan_block(warm);
    descend(
        tree, tree.levels() - 1, 0, qx, qy, [](std::size_t, std::size_t) { return true; },
        [&](std::size_t position) {
          if (tree.block(position) != warm) scan_block(tree.block(position));
        });
    if (best.found) last_block_ = best.segment / kBlock;
  }

  // The nearest point of a stretch of the path to q, if it is nearer than `best`; the block of
  // the previous answer first, as in `whole`.
  void along(const Stretch& st, double qx, double qy, Best& best) {
    const SegmentTree& tree = frame_.path_tree();
    const std::size_t first_block = st.first / kBlock;
    const std::size_t last_block = st.last / kBlock;
    const auto scan_block = [&](std::size_t block) {
      tick();
      const std::size_t from = std::max(block * kBlock, st.first);
      const std::size_t to = std::min(block * kBlock + kBlock - 1, st.last);
      for (std::size_t k = from; k <= to; ++k) {
        consider(k, k == st.first ? st.t_first : 0.0, k == st.last ? st.t_last : 1.0, qx, qy, best);
      }
    };
    start(best);
    const std::size_t warm = last_block_;
    const bool warm_inside = warm >= first_block && warm <= last_block;
    if (warm_inside) scan_block(warm);
    descend(
        tree, tree.levels() - 1, 0, qx, qy,
        [&](std::size_t level, std::size_t position) {
          // Node `position` of `level` covers blocks [position * span, (position + 1) * span).
          const std::size_t span = spans_[level];
          return position * span <= last_block && (position + 1) * span > first_block;
        },
        [&](std::size_t block) {
          if (!warm_inside || block != warm) scan_block(block);
        });
    if (best.found) last_block_ = best.segment / kBlock;
  }

  // Counts a unit of work (a query, a block of segments) towards the next Ctrl-C check: a
  // query near many stretches of the path (the centre of a spiral) scans many blocks.
  void tick() { poll_.tick(); }

 private:
  void start(Best& best) {
    best_ = &best;
    threshold2_ = threshold();
  }

  // Squared distance beyond which nothing can win any more.
  double threshold() const {
    if (!best_->found) return max_distance_ * max_distance_;
    const double limit =
        std::min(best_->distance + frame_.tie_tolerance(best_->distance), max_distance_);
    return limit * limit;
  }

  // Visits the nodes of group `g` of `level` that `wanted` accepts, nearest first, while they
  // are near enough: a leaf by `scan(position)`, an inner node by its children.
  template <class Wanted, class Scan>
  void descend(const SegmentTree& tree, std::size_t level, std::size_t g, double qx, double qy,
               const Wanted& wanted, const Scan& scan) {
    double keys[kFanout];
    tree.group(level, g).squared_distances(qx, qy, keys);
    // The lanes near enough, ordered by distance (insertion sort of at most kFanout).
    std::uint32_t order[kFanout];
    std::size_t count = 0;
    for (std::uint32_t lane = 0; lane < kFanout; ++lane) {
      if (!(keys[lane] <= threshold2_) || !wanted(level, g * kFanout + lane)) continue;
      std::size_t at = count++;
      for (; at > 0 && keys[order[at - 1]] > keys[lane]; --at) order[at] = order[at - 1];
      order[at] = lane;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t lane = order[i];
      if (keys[lane] > threshold2_) break;  // the threshold shrinks as answers are found
      const std::size_t position = g * kFanout + lane;
      if (level == 0) {
        scan(position);
      } else {
        descend(tree, level - 1, position, qx, qy, wanted, scan);
      }
    }
  }

  // Segment k with the foot point's parameter limited to [t0, t1].
  void consider(std::size_t k, double t0, double t1, double qx, double qy, Best& best) {
    const Point& a = points_[k];
    const Point& b = points_[k + 1];
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    const double squared_length = dx * dx + dy * dy;
    if (!(squared_length > 0.0)) return;  // a repeated point: its neighbours hold it
    const double ax = qx - a[0];
    const double ay = qy - a[1];
    double t = (ax * dx + ay * dy) / squared_length;
    t = t < t0 ? t0 : (t > t1 ? t1 : t);
    // A foot point on a vertex is the vertex itself, and its offset is taken from the vertex:
    // the same numbers from both segments that meet there.
    double rx, ry;
    if (t == 0.0) {
      rx = ax;
      ry = ay;
    } else if (t == 1.0) {
      rx = qx - b[0];
      ry = qy - b[1];
    } else {
      rx = ax - t * dx;
      ry = ay - t * dy;
    }
    const double squared_distance = rx * rx + ry * ry;
    if (squared_distance > threshold2_) return;
    const double distance = std::sqrt(squared_distance);
    if (distance > max_distance_) return;
    const double station = t == 0.0   ? stations_[k]
                           : t == 1.0 ? stations_[k + 1]
                                      : stations_[k] + t * (stations_[k + 1] - stations_[k]);
    if (best.found) {
      const double tie = frame_.tie_tolerance(best.distance);
      if (distance > best.distance + tie) return;
      if (distance >= best.distance - tie) {
        // Equally near: the lowest station wins; at one vertex, the segment that starts there.
        if (station > best.station || (station == best.station && k < best.segment)) return;
      }
    }
    best.found = true;
    best.distance = distance;
    best.station = station;
    best.segment = k;
    best.vertex = t == 0.0 ? k : (t == 1.0 ? k + 1 : no_vertex);
    best.offset = Point{rx, ry};
    best.foot = t == 0.0 ? a : t == 1.0 ? b : Point{a[0] + t * dx, a[1] + t * dy};
    threshold2_ = threshold();
  }

  const Frame& frame_;
  std::span<const Point> points_;
  std::span<const double> stations_;
  double max_distance_;
  std::vector<std::size_t> spans_;  // blocks under a node of each level of the path tree
  Best* best_ = nullptr;
  double threshold2_ = inf;
  std::size_t last_block_ = 0;
  InterruptPoll poll_{4096};
};

// Unit direction of segment k (of positive length).
Point direction(std::span<const Point> p, std::size_t k) {
  const double dx = p[k + 1][0] - p[k][0];
  const double dy = p[k + 1][1] - p[k][1];
  const double length = std::sqrt(dx * dx + dy * dy);
  return {dx / length, dy / length};
}

bool positive(std::span<const Point> p, std::size_t k) { return p[k + 1] != p[k]; }

// The side of the query: + left of the path, - right. Beside a segment, the side of the segment.
// At a vertex, the side of the mean of the unit directions of the segments that meet there (the
// vertex's pseudo-normal): beyond the tip of a sharp turn a point can lie left of one segment and
// right of the other, and it is on the outer side of the turn. At the ends of an open path, the
// side of the end segment.
double side(const Frame& frame, const Best& best) {
  const std::span<const Point> p = frame.points();
  const std::size_t segments = p.size() - 1;
  Point u{0.0, 0.0};
  if (best.vertex == no_vertex) {
    u = direction(p, best.segment);
  } else {
    // The nearest segments of positive length before and after the vertex (the loop's seam
    // vertex is both its first and its last point).
    const std::size_t v = frame.closed() && best.vertex == segments ? 0 : best.vertex;
    for (std::size_t k = v, steps = 0; steps < segments; ++steps) {
      if (k == 0) {
        if (!frame.closed()) break;
        k = segments;
      }
      --k;
      if (positive(p, k)) {
        u = direction(p, k);
        break;
      }
    }
    for (std::size_t k = v, steps = 0; steps < segments; ++steps, ++k) {
      if (k == segments) {
        if (!frame.closed()) break;
        k = 0;
      }
      if (positive(p, k)) {
        const Point w = direction(p, k);
        u = Point{u[0] + w[0], u[1] + w[1]};
        break;
      }
    }
  }
  return u[0] * best.offset[1] - u[1] * best.offset[0] < 0.0 ? -1.0 : 1.0;
}

void write(const Frame& frame, const Best& best, std::size_t i, const LocationColumns& out) {
  if (!best.found) {
    out.s[i] = out.d[i] = out.distance[i] = nan;
    out.segment[i] = -1;
    out.foot[i] = Point{nan, nan};
    return;
  }
  const double length = frame.length();
  out.s[i] = frame.closed() && best.station >= length ? best.station - length : best.station;
  out.d[i] = side(frame, best) * best.distance;
  out.distance[i] = best.distance;
  out.segment[i] = static_cast<std::int64_t>(best.segment);
  out.foot[i] = best.foot;
}

bool finite(const Point& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

// The stretch from station lo to station hi (0 <= lo <= hi <= length).
Stretch stretch_between(const Frame& frame, double lo, double hi, std::size_t& hint) {
  const PathPosition from = frame.position_at(lo, hint);
  const PathPosition to = frame.position_at(hi, hint);
  return {from.segment, from.t, to.segment, to.t};
}

}  // namespace

void Frame::locate(std::span<const Point> queries, double max_distance,
                   const LocationColumns& out) const {
  Search search(*this, max_distance);
  for (std::size_t i = 0; i < queries.size(); ++i) {
    search.tick();
    Best best;
    if (finite(queries[i])) search.whole(queries[i][0], queries[i][1], best);
    write(*this, best, i, out);
  }
}

void Frame::track(std::span<const Point> queries, double max_jump, double max_distance,
                  const LocationColumns& out) const {
  Search search(*this, max_distance);
  const double length = this->length();
  std::optional<double> previous;  // the station of the last point located
  std::size_t hint = 0;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    search.tick();
    Best best;
    const Point& q = queries[i];
    if (finite(q)) {
      const double lo = previous ? *previous - max_jump : 0.0;
      const double hi = previous ? *previous + max_jump : length;
      if (!previous || (closed_ ? hi - lo >= length : (lo <= 0.0 && hi >= length))) {
        search.whole(q[0], q[1], best);
      } else if (!closed_) {
        search.along(stretch_between(*this, std::max(lo, 0.0), std::min(hi, length), hint), q[0],
                     q[1], best);
      } else {
        // The window of a loop, in one or two pieces across the seam.
        if (lo < 0.0) {
          search.along(stretch_between(*this, lo + length, length, hint), q[0], q[1], best);
          search.along(stretch_between(*this, 0.0, hi, hint), q[0], q[1], best);
        } else if (hi > length) {
          search.along(stretch_between(*this, lo, length, hint), q[0], q[1], best);
          search.along(stretch_between(*this, 0.0, hi - length, hint), q[0], q[1], best);
        } else {
          search.along(stretch_between(*this, lo, hi, hint), q[0], q[1], best);
        }
      }
      if (previous && !best.found) search.whole(q[0], q[1], best);
    }
    write(*this, best, i, out);
    if (best.found) previous = out.s[i];
  }
}

}  // namespace tg::frenet

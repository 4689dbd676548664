// A curvilinear (Frenet) frame along a polyline: every point of the plane is described by its
// station s (the path length from the first point to its nearest point on the path, the foot
// point) and its signed lateral offset d (+ to the left of the direction of travel, - to the
// right; |d| is the distance to the foot point).
//
// The frame keeps its own copy of the points (on a loop, with the first point appended as the
// last one unless they coincide), the station of every point and two segment trees
// (segment_tree.hpp): one in Hilbert order for searches over the whole path and one in path order
// for searches along a stretch of it. Nothing changes after `build`: every operation reads the
// frame only, so a frame may be read by any number of calls at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "frenet/segment_tree.hpp"
#include "path2d/points.hpp"

namespace tg::frenet {

// The columns `locate` and `track` write, one row per query point. A point that is not located
// (not finite, or farther than the maximum distance from every part of the path searched) gets
// NaN in s, d, distance and foot and -1 as its segment.
struct LocationColumns {
  std::span<double> s;
  std::span<double> d;
  std::span<double> distance;
  std::span<std::int64_t> segment;
  std::span<Point> foot;
};

// A position on the path: segment `segment` at parameter t in [0, 1] (t = 0 its first point).
struct PathPosition {
  std::size_t segment;
  double t;
};

class Frame {
 public:
  // The frame of `points` (a loop when `closed`), or why there is none: the text of the refusal.
  static std::variant<Frame, std::string> build(Points points, bool closed);

  double length() const noexcept { return stations_.back(); }
  bool closed() const noexcept { return closed_; }
  std::size_t point_count() const noexcept { return given_; }
  std::size_t heap_bytes() const noexcept;

  // The nearest point of the whole path to each query (see LocationColumns). Among equally near
  // foot points (equal within a few units in the last place) the lowest station wins; a foot
  // point on a vertex is reported on the segment that starts there (the last segment at the end
  // of an open path). Stations of a loop are in [0, length).
  void locate(std::span<const Point> queries, double max_distance,
              const LocationColumns& out) const;
  // For a time-ordered trace: each query after the first located one is searched on the
  // stretch of the path whose stations lie within `max_jump` of the last located station
  // (wrapping on a loop), and on the whole path when that stretch holds nothing within
  // `max_distance`.
  void track(std::span<const Point> queries, double max_jump, double max_distance,
             const LocationColumns& out) const;

  // The point at station s[i] moved by d[i] along the left normal of the segment holding s[i].
  // A NaN station gives NaN. Returns the index of the first station that is refused (infinite,
  // or outside [0, length] on an open path; a loop wraps finite stations), after which `out`
  // holds nothing useful.
  std::optional<std::size_t> to_cartesian(std::span<const double> s, std::span<const double> d,
                                          std::span<Point> out) const;
  // Linear interpolation along the path of `values` (one per point given) at the stations s;
  // stations are refused and wrapped as in to_cartesian.
  std::optional<std::size_t> values_at(std::span<const double> s, std::span<const double> values,
                                       std::span<double> out) const;

  // The frame's parts, for the searches.
  std::span<const Point> points() const noexcept { return points_; }
  std::span<const double> stations() const noexcept { return stations_; }
  const SegmentTree& spatial_tree() const noexcept { return spatial_; }
  const SegmentTree& path_tree() const noexcept { return sequence_; }
  // Distances that differ by less than this, at a distance r, count as equal: a bound on the
  // rounding error of a computed distance (it grows with r and with the segments' lengths).
  double tie_tolerance(double r) const noexcept { return 0x1p-40 * (r + longest_segment_); }

  // The segment holding station s in [0, length] and the parameter of s on it: the segment of
  // positive length whose station range [start, end) holds s, the last one for s = length.
  // `hint` is a vertex index near the answer (the previous answer when stations come in
  // order); it is updated.
  inline PathPosition position_at(double s, std::size_t& hint) const;

 private:
  Frame() = default;

  Points points_;
  Values stations_;
  SegmentTree spatial_;
  SegmentTree sequence_;
  std::size_t given_ = 0;
  std::size_t last_segment_ = 0;  // the last segment of positive station length
  double longest_segment_ = 0.0;
  bool closed_ = false;
};

inline PathPosition Frame::position_at(double s, std::size_t& hint) const {
  const std::span<const double> st = stations_;
  const std::size_t n = st.size();
  // The last vertex j with st[j] <= s (st[0] = 0 <= s): galloping from the hint, then a binary
  // search in the bracket found, so that stations in order cost a few steps each.
  std::size_t lo = std::min(hint, n - 1);
  std::size_t hi = n;  // st[lo] <= s < st[hi], with st[n] taken as +inf
  if (st[lo] <= s) {
    for (std::size_t step = 1; lo + step < n; step *= 2) {
      if (st[lo + step] > s) {
        hi = lo + step;
        break;
      }
      lo += step;
    }
  } else {
    hi = lo;
    lo = 0;
    for (std::size_t step = 1; step <= hi; step *= 2) {
      if (st[hi - step] <= s) {
        lo = hi - step;
        break;
      }
      hi -= step;
    }
  }
  const std::size_t j =
      static_cast<std::size_t>(std::upper_bound(st.begin() + lo + 1, st.begin() + hi, s) -
                               st.begin()) -
      1;
  hint = j;
  // st[j] <= s < st[j + 1]: segment j has positive station length. Past the last vertex (s at
  // the end) the last such segment holds s at its end.
  if (j >= last_segment_ + 1) return {last_segment_, 1.0};
  return {j, (s - st[j]) / (st[j + 1] - st[j])};
}

}  // namespace tg::frenet

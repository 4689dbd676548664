// A static bounding-box tree over the segments of a polyline, built once and never changed.
//
// The leaves are blocks of `kBlock` consecutive segments (block j holds segments
// [j * kBlock, (j + 1) * kBlock)), so a leaf needs no storage of its own beyond its box: its
// segments are read from the polyline's points. Inner nodes group `kFanout` nodes of the level
// below, in the order of that level. Two orders of the leaves are used:
//
// - path order: the leaves as they come along the path. A node then covers a contiguous run of
//   segments, which is what a search restricted to a stretch of the path needs;
// - Hilbert order: the leaves sorted by the Hilbert-curve index of their box centres, so that
//   every inner node covers a compact part of the plane, also where the path comes back to a
//   place it has passed before. Searches over the whole path use this one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "path2d/points.hpp"

namespace tg::frenet {

struct Box {
  double x0, y0, x1, y1;
};

inline constexpr std::size_t kBlock = 8;   // segments per leaf
inline constexpr std::size_t kFanout = 8;  // children per inner node

// The boxes of kFanout consecutive nodes of one level, coordinate by coordinate, so that the
// distances from a point to all of them are computed together (the children of one node are
// exactly one group of the level below). Lanes past the level's end hold an empty box.
struct BoxGroup {
  double x0[kFanout], y0[kFanout], x1[kFanout], y1[kFanout];

  // Squared distances from (x, y) to the boxes: 0 inside, +inf for an empty lane. Each max is
  // max(a, b) = a > b ? a : b, the lane-wise maximum instruction where there is one (the same
  // numbers either way).
  void squared_distances(double x, double y, double (&out)[kFanout]) const {
#if defined(__SSE2__)
    const __m128d px = _mm_set1_pd(x), py = _mm_set1_pd(y), zero = _mm_setzero_pd();
    for (std::size_t i = 0; i < kFanout; i += 2) {
      __m128d dx =
          _mm_max_pd(_mm_sub_pd(_mm_loadu_pd(x0 + i), px), _mm_sub_pd(px, _mm_loadu_pd(x1 + i)));
      __m128d dy =
          _mm_max_pd(_mm_sub_pd(_mm_loadu_pd(y0 + i), py), _mm_sub_pd(py, _mm_loadu_pd(y1 + i)));
      dx = _mm_max_pd(dx, zero);
      dy = _mm_max_pd(dy, zero);
      _mm_storeu_pd(out + i, _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
    }
#else
    for (std::size_t i = 0; i < kFanout; ++i) {
      const double left = x0[i] - x, right = x - x1[i];
      const double below = y0[i] - y, above = y - y1[i];
      double dx = left > right ? left : right;
      double dy = below > above ? below : above;
      dx = dx > 0.0 ? dx : 0.0;
      dy = dy > 0.0 ? dy : 0.0;
      out[i] = dx * dx + dy * dy;
    }
#endif
  }
};

// The boxes of the blocks of `points` (a polyline of at least 2 points), in path order.
BulkVector<Box> block_boxes(std::span<const Point> points);

class SegmentTree {
 public:
  enum class Order { Path, Hilbert };

  SegmentTree() = default;
  // `blocks` are the leaf boxes in path order (block_boxes).
  SegmentTree(std::span<const Box> blocks, Order order);

  // Levels, from the leaves (level 0) to the root (one node).
  std::size_t levels() const noexcept { return level_start_.size() - 1; }
  // Group g of a level: its nodes g * kFanout .. g * kFanout + kFanout - 1, which are the
  // children of node g of the level above.
  const BoxGroup& group(std::size_t level, std::size_t g) const noexcept {
    return groups_[level_start_[level] + g];
  }
  // The block held by the leaf at `position` of level 0.
  std::size_t block(std::size_t position) const noexcept {
    return block_.empty() ? position : block_[position];
  }

  std::size_t heap_bytes() const noexcept;

 private:
  BulkVector<BoxGroup> groups_;           // all levels, leaves first
  std::vector<std::size_t> level_start_;  // level l: groups_[level_start_[l] .. level_start_[l+1])
  BulkVector<std::uint32_t> block_;  // Hilbert order: the block of each leaf (empty: path order)
};

}  // namespace tg::frenet

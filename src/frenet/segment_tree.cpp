#include "frenet/segment_tree.hpp"

#include <limits>

#include "runtime/error.hpp"
#include "runtime/interrupt.hpp"

namespace tg::frenet {

namespace {

Box box_union(const Box& a, const Box& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Position of cell (x, y) of a 2^16 x 2^16 grid along the Hilbert curve that fills it: the
// quadrant digits from the coarsest level down, each level's coordinates turned into the frame
// of the curve's piece in that quadrant.
std::uint32_t hilbert_index(std::uint32_t x, std::uint32_t y) {
  constexpr std::uint32_t side = std::uint32_t{1} << 16;
  std::uint64_t index = 0;
  for (std::uint32_t half = side / 2; half > 0; half /= 2) {
    const std::uint32_t right = (x & half) ? 1 : 0;
    const std::uint32_t up = (y & half) ? 1 : 0;
    index += std::uint64_t{half} * half * ((3 * right) ^ up);
    if (up == 0) {
      if (right == 1) {
        x = side - 1 - x;
        y = side - 1 - y;
      }
      std::swap(x, y);
    }
  }
  return static_cast<std::uint32_t>(index);
}

}  // namespace

BulkVector<Box> block_boxes(std::span<const Point> points) {
  const std::size_t segments = points.size() - 1;
  const std::size_t blocks = (segments + kBlock - 1) / kBlock;
  BulkVector<Box> out = uninitialized<Box>(blocks);
  InterruptPoll poll(1024);
  for (std::size_t j = 0; j < blocks; ++j) {
    poll.tick();
    const std::size_t first = j * kBlock;
    const std::size_t last = std::min(first + kBlock, segments);  // the block's last point
    Box b{points[first][0], points[first][1], points[first][0], points[first][1]};
    for (std::size_t i = first + 1; i <= last; ++i) {
      b.x0 = std::min(b.x0, points[i][0]);
      b.y0 = std::min(b.y0, points[i][1]);
      b.x1 = std::max(b.x1, points[i][0]);
      b.y1 = std::max(b.y1, points[i][1]);
    }
    out[j] = b;
  }
  return out;
}

SegmentTree::SegmentTree(std::span<const Box> blocks, Order order) {
  const std::size_t n = blocks.size();
  if (n == 0) fail("a segment tree needs at least one block");
  if (n > std::numeric_limits<std::uint32_t>::max()) fail("capacity overflow");

  // The nodes of every level, leaves first, in the order of their level.
  BulkVector<Box> nodes;
  if (order == Order::Path) {
    nodes.assign(blocks.begin(), blocks.end());
  } else {
    Box extent = blocks[0];
    for (const Box& b : blocks) extent = box_union(extent, b);
    // Box centres scaled to the grid; a flat extent maps to one row or column.
    const double width = extent.x1 - extent.x0;
    const double height = extent.y1 - extent.y0;
    const double sx = width > 0 ? 65535.0 / width : 0.0;
    const double sy = height > 0 ? 65535.0 / height : 0.0;
    BulkVector<std::uint64_t> keys = uninitialized<std::uint64_t>(n);
    InterruptPoll poll(4096);
    for (std::size_t j = 0; j < n; ++j) {
      poll.tick();
      const double cx = (0.5 * (blocks[j].x0 + blocks[j].x1) - extent.x0) * sx;
      const double cy = (0.5 * (blocks[j].y0 + blocks[j].y1) - extent.y0) * sy;
      const auto gx = static_cast<std::uint32_t>(std::clamp(cx, 0.0, 65535.0));
      const auto gy = static_cast<std::uint32_t>(std::clamp(cy, 0.0, 65535.0));
      keys[j] = (std::uint64_t{hilbert_index(gx, gy)} << 32) | j;
    }
    std::sort(keys.begin(), keys.end());
    block_ = uninitialized<std::uint32_t>(n);
    nodes = uninitialized<Box>(n);
    for (std::size_t i = 0; i < n; ++i) {
      block_[i] = static_cast<std::uint32_t>(keys[i] & 0xffffffffu);
      nodes[i] = blocks[block_[i]];
    }
  }

  // Level by level: the nodes of a level in groups, then their parents, one per group. Lanes
  // past a level's end hold an empty box (x0 > x1), infinitely far from every point.
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr Box empty{inf, inf, -inf, -inf};
  const auto groups_of = [](std::size_t count) { return (count + kFanout - 1) / kFanout; };
  std::vector<std::size_t> sizes = {n};
  while (sizes.back() > 1) sizes.push_back(groups_of(sizes.back()));
  level_start_ = {0};
  for (std::size_t count : sizes) level_start_.push_back(level_start_.back() + groups_of(count));
  groups_ = uninitialized<BoxGroup>(level_start_.back());
  for (std::size_t level = 0; level < sizes.size(); ++level) {
    BulkVector<Box> parents;
    if (level + 1 < sizes.size()) parents = uninitialized<Box>(sizes[level + 1]);
    for (std::size_t g = 0; g < groups_of(sizes[level]); ++g) {
      BoxGroup& out = groups_[level_start_[level] + g];
      Box all = empty;
      for (std::size_t lane = 0; lane < kFanout; ++lane) {
        const std::size_t i = g * kFanout + lane;
        const Box b = i < sizes[level] ? nodes[i] : empty;
        out.x0[lane] = b.x0;
        out.y0[lane] = b.y0;
        out.x1[lane] = b.x1;
        out.y1[lane] = b.y1;
        if (i < sizes[level]) all = box_union(all, b);
      }
      if (level + 1 < sizes.size()) parents[g] = all;
    }
    nodes = std::move(parents);
  }
}

std::size_t SegmentTree::heap_bytes() const noexcept {
  return groups_.capacity() * sizeof(BoxGroup) + level_start_.capacity() * sizeof(std::size_t) +
         block_.capacity() * sizeof(std::uint32_t);
}

}  // namespace tg::frenet

// Decomposition of an index range into arc segments by recursive halving and seam merging.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "path2d/arcs/circle_fit.hpp"
#include "path2d/record/path2d.hpp"
#include "runtime/error.hpp"
#include "runtime/interrupt.hpp"

namespace tg {

namespace {

struct Decomposer {
  const double* x;
  const double* y;
  double max_rmse;
  CircleFitWorkspace& workspace;
  InterruptPoll poll{};

  // The circle through points [start, end); present or a failure. Asks whether to stop once the
  // fits since the last question have covered enough points.
  CircleFit fit(std::size_t start, std::size_t end) {
    const std::size_t m = end - start;
    poll.tick(static_cast<std::uint32_t>(std::min<std::size_t>(m, 1u << 20)));
    return expect(taubin_circle_fit(std::span<const double>(x + start, m),
                                    std::span<const double>(y + start, m), workspace));
  }

  // Appends the segments of [start, end) to out.
  void decompose(std::size_t start, std::size_t end, std::vector<ArcSegment>& out) {
    const std::size_t n = end - start;
    if (n < 3) {
      out.push_back({start, end, 0.0});
      return;
    }
    const CircleFit whole = fit(start, end);
    if (max_rmse >= whole.rmse) {
      out.push_back({start, end, 1.0 / whole.radius});
      return;
    }
    const std::size_t mid = start + n / 2;
    decompose(start, mid, out);
    const std::size_t left_last = out.size() - 1;
    decompose(mid, end, out);
    const std::size_t right_first = left_last + 1;

    // Only the two segments meeting at this cut may merge.
    const std::size_t g = out[left_last].start;
    const std::size_t h = out[right_first].end;
    const CircleFit seam = fit(g, h);
    if (max_rmse >= seam.rmse) {
      out[left_last] = {g, h, 1.0 / seam.radius};
      poll.tick(
          static_cast<std::uint32_t>(std::min<std::size_t>(out.size() - right_first, 1u << 20)));
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(right_first));
    }
  }
};

}  // namespace

std::vector<ArcSegment> Path2D::find_circle_segments(std::size_t start, std::size_t end,
                                                     double max_rmse) const {
  if (end < start) {
    // Public failure texts, kept word for word on purpose.
    fail("slice index starts at " + std::to_string(start) + " but ends at " + std::to_string(end));
  }
  std::vector<ArcSegment> out;
  if (end - start < 3) {
    out.push_back({start, end, 0.0});
    return out;
  }
  const Values& xs = x();
  const Values& ys = y();
  if (end > xs.size()) {
    fail("range end index " + std::to_string(end) + " out of range for slice of length " +
         std::to_string(xs.size()));
  }
  if (end > ys.size()) {
    fail("range end index " + std::to_string(end) + " out of range for slice of length " +
         std::to_string(ys.size()));
  }
  CircleFitWorkspace workspace;
  Decomposer{xs.data(), ys.data(), max_rmse, workspace}.decompose(start, end, out);
  return out;
}

}  // namespace tg

// Curvature per point from the arc segments of the whole path.
#include <vector>

#include "path2d/record/path2d.hpp"
#include "runtime/error.hpp"

namespace tg {

Values Path2D::compute_circle_fit_curvature(double max_rmse) const {
  const std::vector<ArcSegment> segments = find_circle_segments(0, x().size(), max_rmse);
  Values curvature;
  reserve_checked(curvature, x().size());
  for (const ArcSegment& segment : segments) {
    curvature.insert(curvature.end(), segment.end - segment.start, segment.curvature);
  }
  return curvature;
}

}  // namespace tg

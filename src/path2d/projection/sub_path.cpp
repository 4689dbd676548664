// Cutting a path between two projected points, with its associated values cut in step.

#include <cmath>
#include <cstddef>
#include <optional>

#include "numeric/coincide.hpp"
#include "path2d/record/path2d.hpp"
#include "runtime/copy_in_blocks.hpp"
#include "runtime/error.hpp"

namespace tg {

namespace {

// The value at parameter t on the segment starting at index i, interpolated linearly.
double value_on_segment(const Values& v, std::size_t i, double t) {
  const double v0 = at(v, i);
  return (at(v, i + 1) - v0) * t + v0;
}

}  // namespace

std::optional<Path2D> Path2D::sub_path(std::optional<Point> start, std::optional<Point> end,
                                       double epsilon) const {
  const std::size_t n = points.size();
  if (n == 0) return std::nullopt;

  const std::optional<Projection> from =
      nearest_projection(start.value_or(points.front()), epsilon);
  if (!from) return std::nullopt;
  const std::optional<Projection> to = nearest_projection(end.value_or(points.back()), epsilon);
  if (!to) return std::nullopt;

  const std::size_t is = from->index;
  const std::size_t ie = to->index;
  if (is > ie || (is == ie && from->parameter > to->parameter)) return std::nullopt;

  // The start foot point is left out when the next path point (which follows anyway) nearly
  // coincides with it; at the last index there is no next point and nothing to add.
  const bool with_start = is + 1 < n && !coincide(from->point, points[is + 1], epsilon);
  // Inner points p(is+1) ..= p(ie), as a half-open range.
  const std::size_t inner_begin = is + 1;
  const std::size_t inner_end = ie + 1;
  const std::size_t inner_count = inner_end > inner_begin ? inner_end - inner_begin : 0;

  const std::size_t capacity = inner_count + 2;
  Points out;
  reserve_checked(out, capacity);
  if (with_start) out.push_back(from->point);
  append_in_blocks(out, std::span<const Point>(points).subspan(inner_begin, inner_count));
  // The end foot point is compared with the last point so far, so a foot point on an input
  // point duplicates nothing.
  const bool with_end = out.empty() || !coincide(to->point, out.back(), epsilon);
  if (with_end) out.push_back(to->point);

  std::vector<Values> values;
  reserve_checked(values, associated_values.size());
  for (const Values& v : associated_values) {
    Values cut;
    reserve_checked(cut, out.size());
    if (with_start) cut.push_back(value_on_segment(v, is, from->parameter));
    if (inner_count > 0) {
      at(v, inner_end - 1);  // the whole block lies inside v
      append_in_blocks(cut, std::span<const double>(v).subspan(inner_begin, inner_count));
    }
    if (with_end) cut.push_back(ie + 1 < n ? value_on_segment(v, ie, to->parameter) : at(v, ie));
    values.push_back(std::move(cut));
  }

  Path2D result = Path2D::from_points(std::move(out));
  result.associated_values = std::move(values);
  return result;
}

}  // namespace tg

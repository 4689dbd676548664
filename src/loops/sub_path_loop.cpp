// Projection onto a closed loop, and cutting a loop between two projected points.
#include <algorithm>
#include <cmath>
#include <limits>

#include "loops/loops.hpp"
#include "numeric/coincide.hpp"
#include "runtime/error.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/memory.hpp"

namespace tg::loops {

namespace {

// Path length from the first point to a position on the loop.
double loop_position(const Values& t, const LoopProjection& at) {
  return t[at.index] + at.parameter * (t[at.index + 1] - t[at.index]);
}

}  // namespace

std::optional<LoopProjection> nearest_loop_projection(const Path2D& path, Point query) {
  const std::size_t m = loop_size(path);
  if (m == 0) return std::nullopt;
  const auto& p = path.points;
  LoopProjection best{0, 0.0, p[0], std::hypot(query[0] - p[0][0], query[1] - p[0][1])};
  InterruptPoll poll;
  for (std::size_t j = 0; j < m; ++j) {
    poll.tick();
    const Point& a = p[j];
    const Point& b = p[(j + 1) % m];
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    const double len2 = dx * dx + dy * dy;
    double t = 0.0;
    if (len2 > 0.0)
      t = std::clamp(((query[0] - a[0]) * dx + (query[1] - a[1]) * dy) / len2, 0.0, 1.0);
    const Point foot{a[0] + t * dx, a[1] + t * dy};
    const double d = std::hypot(query[0] - foot[0], query[1] - foot[1]);
    if (d < best.distance) best = {j, t, foot, d};
  }
  // The end of a segment is the start of the next one.
  if (best.parameter >= 1.0)
    best = {(best.index + 1) % m, 0.0, p[(best.index + 1) % m], best.distance};
  return best;
}

std::optional<Path2D> sub_path_loop(const Path2D& path, std::optional<Point> start,
                                    std::optional<Point> end, double epsilon) {
  const std::size_t m = loop_size(path);
  if (m == 0) return std::nullopt;
  const auto& p = path.points;
  const Values t = loop_lengths(p, m);

  const LoopProjection from =
      start ? expect(nearest_loop_projection(path, *start)) : LoopProjection{0, 0.0, p[0], 0.0};
  // An absent end is the first point after a full lap: segment m - 1 at its end.
  const LoopProjection to =
      end ? expect(nearest_loop_projection(path, *end)) : LoopProjection{m - 1, 1.0, p[0], 0.0};
  // Indices on the unrolled loop (point k is p[k mod m]): the end comes at or after the start,
  // one lap later when it lies before it.
  const double s_from = loop_position(t, from);
  const double s_to = loop_position(t, to);
  std::size_t ie = to.index;
  double te = to.parameter;
  if (!end) {
    ie = m;
    te = 0.0;
  } else if (s_to < s_from) {
    ie += m;
  }
  const std::size_t is = from.index;

  const auto point_at = [&](std::size_t k) -> const Point& { return p[k % m]; };
  // As sub_path: the start foot point is left out when the next point coincides with it; the
  // end foot point when it coincides with the last point so far.
  const bool with_start = !coincide(from.point, point_at(is + 1), epsilon);
  const std::size_t inner_begin = is + 1;
  const std::size_t inner_end = ie + 1;  // exclusive
  const std::size_t inner_count = inner_end > inner_begin ? inner_end - inner_begin : 0;

  Points out;
  reserve_checked(out, inner_count + 2);
  if (with_start) out.push_back(from.point);
  InterruptPoll poll;
  for (std::size_t k = inner_begin; k < inner_end; ++k) {
    poll.tick();
    out.push_back(point_at(k));
  }
  const Point end_point = end ? to.point : p[0];
  const bool with_end = out.empty() || !coincide(end_point, out.back(), epsilon);
  if (with_end) out.push_back(end_point);

  std::vector<Values> values;
  values.reserve(path.associated_values.size());
  for (const Values& v : path.associated_values) {
    const auto value_at = [&](std::size_t k) { return at(v, k % m); };
    const auto on_segment = [&](std::size_t k, double u) {
      const double v0 = value_at(k);
      return (value_at(k + 1) - v0) * u + v0;
    };
    Values cut;
    reserve_checked(cut, out.size());
    if (with_start) cut.push_back(on_segment(is, from.parameter));
    for (std::size_t k = inner_begin; k < inner_end; ++k) cut.push_back(value_at(k));
    if (with_end) cut.push_back(on_segment(ie, te));
    values.push_back(std::move(cut));
  }
  Path2D result = Path2D::from_points(std::move(out));
  result.associated_values = std::move(values);
  return result;
}

}  // namespace tg::loops

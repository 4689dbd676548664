#include "clean/clean.hpp"
#include "runtime/error.hpp"
#include "runtime/interrupt.hpp"

namespace tg::clean {

Path2D take(const Path2D& path, std::span<const std::size_t> kept) {
  const std::size_t n = path.size();
  InterruptPoll poll;
  Points points = uninitialized<Point>(kept.size());
  for (std::size_t k = 0; k < kept.size(); ++k) {
    poll.tick();
    if (kept[k] >= n) fail(index_message(n, kept[k]));
    points[k] = path.points[kept[k]];
  }
  std::vector<Values> values;
  values.reserve(path.associated_values.size());
  for (const Values& v : path.associated_values) {
    Values out = uninitialized<double>(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) out[k] = at(v, kept[k]);
    values.push_back(std::move(out));
  }
  Path2D result = Path2D::from_points(std::move(points));
  result.associated_values = std::move(values);
  return result;
}

}  // namespace tg::clean

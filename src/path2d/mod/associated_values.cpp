#include "path2d/mod/associated_values.hpp"

#include <string>

#include "util/erase_indices.hpp"
#include "util/error.hpp"

namespace tg {

std::variant<std::size_t, std::string> Path2D::add_associated_values(Values values) {
  if (values.size() != points.size()) {
    return "The associated value has length " + std::to_string(values.size()) + ", although " +
           std::to_string(points.size()) + " was expected";
  }
  associated_values.push_back(std::move(values));
  return associated_values.size() - 1;
}

const Values* Path2D::associated_values_at(std::size_t handle) const {
  return handle < associated_values.size() ? &associated_values[handle] : nullptr;
}

double value_at(const Values& v, SegmentPosition at) {
  const double start = tg::at(v, at.index);
  if (at.index + 1 >= v.size()) return start;
  return (v[at.index + 1] - start) * at.parameter + start;
}

std::vector<Values> cut_associated_values(const std::vector<Values>& sequences,
                                          const ValueCut& cut) {
  std::vector<Values> result;
  result.reserve(sequences.size());
  for (const Values& v : sequences) {
    if (cut.last > v.size()) fail(index_message(v.size(), cut.last));
    if (cut.first > cut.last) fail(index_message(cut.last, cut.first));
    Values out;
    out.reserve((cut.last - cut.first) + (cut.head ? 1 : 0) + (cut.tail ? 1 : 0));
    if (cut.head) out.push_back(value_at(v, *cut.head));
    out.insert(out.end(), v.begin() + static_cast<std::ptrdiff_t>(cut.first),
               v.begin() + static_cast<std::ptrdiff_t>(cut.last));
    if (cut.tail) out.push_back(value_at(v, *cut.tail));
    result.push_back(std::move(out));
  }
  return result;
}

std::vector<Values> resampled_associated_values(const std::vector<Values>& sequences,
                                                const SplineSampler& sampler,
                                                const LinspaceGrid& positions) {
  std::vector<Values> result;
  result.reserve(sequences.size());
  for (const Values& v : sequences) result.push_back(sampler.sample(v, positions, 0.0));
  return result;
}

void erase_associated_values(std::vector<Values>& sequences,
                             std::span<const std::size_t> indices) {
  for (Values& v : sequences) erase_indices(v, indices);
}

}  // namespace tg

/*
 * Adds, looks up and resamples a path's associated value sequences. Adding accepts only a sequence
 * with one value per point and answers with its handle or an error text; lookup gives null for an
 * unknown handle; resampling samples each sequence in turn, so handles stay valid.
 */
#include "path2d/mod/associated_values.hpp"

#include <string>

#include "util/error.hpp"

namespace tg {

std::variant<std::size_t, std::string> Path2D::add_associated_values(Values values) {
  if (values.size() != points.size()) {
    // Public text (raised as TypeError), kept word for word on purpose.
    return "The associated value has length " + std::to_string(values.size()) + ", although " +
           std::to_string(points.size()) + " was expected";
  }
  associated_values.push_back(std::move(values));
  // The handle is the new sequence's index: the first sequence added gets 0, the next 1.
  return associated_values.size() - 1;
}

const Values* Path2D::associated_values_at(std::size_t handle) const {
  return handle < associated_values.size() ? &associated_values[handle] : nullptr;
}

std::vector<Values> resampled_associated_values(const std::vector<Values>& sequences,
                                                const SplineSampler& sampler,
                                                const LinspaceGrid& positions) {
  std::vector<Values> result;
  result.reserve(sequences.size());
  for (const Values& v : sequences) result.push_back(sampler.sample(v, positions, 0.0));
  return result;
}

}  // namespace tg

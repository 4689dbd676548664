// Adding and reading associated value sequences: the record's own operations on them.
#include <string>

#include "path2d/record/path2d.hpp"

namespace tg {

std::variant<std::size_t, std::string> Path2D::add_associated_values(Values values) {
  if (values.size() != points.size()) {
    // Public text (raised as TypeError), kept word for word on purpose.
    return "The associated value has length " + std::to_string(values.size()) + ", although " +
           std::to_string(points.size()) + " was expected";
  }
  associated_values.push_back(std::move(values));
  return associated_values.size() - 1;
}

const Values* Path2D::associated_values_at(std::size_t handle) const {
  return handle < associated_values.size() ? &associated_values[handle] : nullptr;
}

}  // namespace tg

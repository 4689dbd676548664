#pragma once

#include <span>

#include "runtime/memory.hpp"

namespace tg {

// Gradient with unit spacing: one-sided differences at both ends, central differences inside.
BulkVector<double> compute_differences(std::span<const double> values);

}  // namespace tg

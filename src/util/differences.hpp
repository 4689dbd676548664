#pragma once

#include <span>
#include <vector>

namespace tg {

// Gradient with unit spacing: one-sided differences at both ends, central differences inside.
std::vector<double> compute_differences(std::span<const double> values);

}  // namespace tg

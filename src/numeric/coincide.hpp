#pragma once

#include <array>
#include <cmath>

namespace tg {

// Two points are equal within epsilon when each coordinate differs by at most epsilon (a box,
// not a disc). A NaN anywhere, or a negative epsilon, makes this false.
inline bool coincide(const std::array<double, 2>& a, const std::array<double, 2>& b,
                     double epsilon) {
  return std::fabs(a[0] - b[0]) <= epsilon && std::fabs(a[1] - b[1]) <= epsilon;
}

}  // namespace tg

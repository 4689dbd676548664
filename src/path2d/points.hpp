// The sequence types of the core: a point, a sequence of points and a sequence of numbers.
#pragma once

#include <array>

#include "runtime/memory.hpp"

namespace tg {

using Point = std::array<double, 2>;
using Points = BulkVector<Point>;
using Values = BulkVector<double>;

}  // namespace tg

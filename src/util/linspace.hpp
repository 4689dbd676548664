#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tg {

// `count` evenly spaced values from `start` to `end`.
//
// Value 0 is `start`, value count-1 is exactly `end` (not start + (count-1)·step), and value i in
// between is i·step + start with step = (end - start) / (count - 1), count converted to a float
// first. A single value is `end`. A count of zero fails with the index failure for index 0 of an
// empty sequence; a count whose storage cannot be represented fails with "capacity overflow".
//
// `extra_capacity` only reserves room for values the caller appends afterwards.
std::vector<double> linspace(std::int32_t start, double end, std::size_t count,
                             std::size_t extra_capacity = 0);

}  // namespace tg

/*
 * Builds the grid: checks that the storage for count values plus the extra fits, rejects a count
 * of zero, and derives the step.
 */
#include "numeric/linspace.hpp"

#include <cstdint>

#include "runtime/error.hpp"

namespace tg {

LinspaceGrid::LinspaceGrid(double end, std::size_t count, std::optional<double> extra)
    : end_(end), step_(0.0), count_(count), extra_(extra) {
  check_capacity<double>(count);
  if (extra && count > SIZE_MAX - 1) fail("capacity overflow");
  if (count == 0) fail(index_message(0, 0));  // there is no first value to write
  // For example, end 2.0 and count 5 give a step of 0.5. A count of 1 keeps step 0, since its only
  // value is end.
  if (count >= 2) step_ = end / (static_cast<double>(count) - 1.0);
}

}  // namespace tg

/*
 * Builds count evenly spaced doubles from an integer start to end, polling for interrupts while
 * filling.
 */
#include "util/linspace.hpp"

#include "util/error.hpp"
#include "util/interrupt.hpp"

namespace tg {

std::vector<double> linspace(std::int32_t start, double end, std::size_t count,
                             std::size_t extra_capacity) {
  const double first = static_cast<double>(start);
  std::vector<double> out;
  check_capacity<double>(count);
  if (extra_capacity > 0) {
    if (count > SIZE_MAX - extra_capacity) fail("capacity overflow");
    reserve_checked(out, count + extra_capacity);
  }
  if (count == 0) fail(index_message(0, 0));  // there is no first value to write
  const double step =
      count >= 2 ? (end - first) / (static_cast<double>(count) - 1.0) : 0.0;
  // Reserves here when extra_capacity was zero, so the push_back calls never reallocate.
  if (out.capacity() < count) out.reserve(count);
  out.push_back(first);
  InterruptPoll poll;
  for (std::size_t i = 1; i < count; ++i) {
    poll.tick();
    out.push_back(static_cast<double>(i) * step + first);
  }
  // Forces the last value to be end exactly; with count 1 this replaces start, e.g. linspace(0,
  // 5.0, 1) gives {5.0}.
  out.back() = end;
  return out;
}

}  // namespace tg

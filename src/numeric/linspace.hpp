#pragma once

#include <cstddef>
#include <optional>

namespace tg {

// `count` evenly spaced values from 0 to `end`, optionally followed by one more value (`extra`),
// each computed when it is read instead of being stored.
//
// Value 0 is 0.0, value count-1 is exactly `end` (not (count-1)·step), and value i in between is
// i·step + 0.0 with step = end / (count - 1), count converted to a float first (adding the start
// 0.0 turns a product of -0.0 into 0.0). A single value is `end`. A count of zero fails with the
// index failure for index 0 of an empty sequence; a count whose storage cannot be represented fails
// with "capacity overflow".
class LinspaceGrid {
 public:
  LinspaceGrid(double end, std::size_t count, std::optional<double> extra = std::nullopt);

  std::size_t size() const noexcept { return count_ + (extra_ ? 1 : 0); }

  // Values 1 to count-2 (indices below interior_end()) are i·step + 0.0 (`interior`), which
  // never decreases with i when step is not negative.
  std::size_t interior_end() const noexcept { return count_ >= 2 ? count_ - 1 : 1; }
  double interior(std::size_t i) const noexcept { return static_cast<double>(i) * step_ + 0.0; }
  double step() const noexcept { return step_; }

  double operator[](std::size_t i) const noexcept {
    if (i + 1 == count_) return end_;
    if (i == 0) return 0.0;
    if (i < count_) return interior(i);
    return *extra_;
  }

 private:
  double end_;
  double step_;
  std::size_t count_;
  std::optional<double> extra_;
};

}  // namespace tg

#include "numeric/differences.hpp"

#include "runtime/interrupt.hpp"

namespace tg {

BulkVector<double> compute_differences(std::span<const double> v) {
  const std::size_t m = v.size();
  BulkVector<double> d = uninitialized<double>(m);
  if (m == 1) d[0] = 0.0;
  if (m < 2) return d;
  d[0] = v[1] - v[0];
  // In blocks, asking between them whether to stop (the inner loop stays vectorisable).
  constexpr std::size_t block = std::size_t{1} << 16;
  for (std::size_t begin = 1; begin + 1 < m; begin += block) {
    const std::size_t end = m - 1 - begin > block ? begin + block : m - 1;
    for (std::size_t i = begin; i < end; ++i) d[i] = (v[i + 1] - v[i - 1]) * 0.5;
    if (end < m - 1) check_interrupt();
  }
  d[m - 1] = v[m - 1] - v[m - 2];
  return d;
}

}  // namespace tg

/*
 * Unit-spacing gradient of a sequence.
 */
#include "util/differences.hpp"

namespace tg {

BulkVector<double> compute_differences(std::span<const double> v) {
  const std::size_t m = v.size();
  BulkVector<double> d = uninitialized<double>(m);
  // One value gives 0, none gives an empty result; e.g. {1, 4, 9} gives {3, 4, 5}.
  if (m == 1) d[0] = 0.0;
  if (m < 2) return d;
  d[0] = v[1] - v[0];
  for (std::size_t i = 1; i + 1 < m; ++i) d[i] = (v[i + 1] - v[i - 1]) * 0.5;
  d[m - 1] = v[m - 1] - v[m - 2];
  return d;
}

}  // namespace tg

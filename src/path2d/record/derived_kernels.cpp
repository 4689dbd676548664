#include "path2d/record/derived_kernels.hpp"

#include <algorithm>
#include <cstdint>

#include "numeric/libm_batch.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/memory.hpp"

namespace tg {

namespace {

constexpr std::size_t kBlock = 512;

// The loops that read a block's input also ask for the cache line of the input two blocks on,
// one line per 64 bytes read: the vector kernels take long enough per block for it to arrive
// from memory meanwhile, which the hardware's own prefetching does not start early enough for.
constexpr std::size_t kPrefetchDistance = 2 * kBlock;

template <class T>
inline void prefetch_ahead(const T* v, std::size_t m, std::size_t i) {
  constexpr std::size_t per_line = 64 / sizeof(T);
  if (i % per_line == 0) __builtin_prefetch(v + std::min(m - 1, i + kPrefetchDistance));
}

// prefetch_ahead for every i in [begin, end), in a loop of its own.
template <class T>
void prefetch_block_ahead(const T* v, std::size_t m, std::size_t begin, std::size_t end) {
  constexpr std::size_t per_line = 64 / sizeof(T);
  for (std::size_t i = begin; i < end; i += per_line)
    __builtin_prefetch(v + std::min(m - 1, i + kPrefetchDistance));
}

// compute_differences(v)[i], for v of m values.
inline double difference(const double* v, std::size_t m, std::size_t i) {
  if (m == 1) return 0.0;
  if (i == 0) return v[1] - v[0];
  if (i == m - 1) return v[m - 1] - v[m - 2];
  return (v[i + 1] - v[i - 1]) * 0.5;
}

// First and second differences of v at [begin, end): d1 and d2 hold them from index begin on.
// d1 needs one index more on either side, which `around` (room for end - begin + 2) holds.
void differences_at(std::span<const double> v, std::size_t begin, std::size_t end, double* around,
                    double* d2) {
  const std::size_t m = v.size();
  const std::size_t lo = begin == 0 ? 0 : begin - 1;
  const std::size_t hi = std::min(m, end + 1);
  for (std::size_t i = lo; i < hi; ++i) {
    prefetch_ahead(v.data(), m, i);
    around[i - lo] = difference(v.data(), m, i);
  }
  // around[j] is the first difference at lo + j; the second difference at i reads the first
  // differences at i - 1 and i + 1 (at i and i + 1, or i - 1 and i, at the ends).
  const auto d1 = [around, lo](std::size_t i) { return around[i - lo]; };
  for (std::size_t i = begin; i < end; ++i) {
    if (m == 1)
      d2[i - begin] = 0.0;
    else if (i == 0)
      d2[i - begin] = d1(1) - d1(0);
    else if (i == m - 1)
      d2[i - begin] = d1(m - 1) - d1(m - 2);
    else
      d2[i - begin] = (d1(i + 1) - d1(i - 1)) * 0.5;
  }
}

}  // namespace

Values headings(const Points& points) {
  const std::size_t n = points.size();
  Values o = uninitialized<double>(n);
  if (n == 1) o[0] = 0.0;
  if (n < 2) return o;
  double dy[kBlock], dx[kBlock];
  InterruptPoll poll;
  for (std::size_t begin = 0; begin < n; begin += kBlock) {
    const std::size_t end = std::min(n, begin + kBlock);
    poll.tick(static_cast<std::uint32_t>(end - begin));
    prefetch_block_ahead(points.data(), n, begin, end);
    // Central differences inside (a loop without branches, which vectorises), one-sided at the
    // ends.
    const Point* p = points.data();
    for (std::size_t i = std::max<std::size_t>(begin, 1); i < std::min(end, n - 1); ++i) {
      dy[i - begin] = p[i + 1][1] - p[i - 1][1];
      dx[i - begin] = p[i + 1][0] - p[i - 1][0];
    }
    if (begin == 0) {
      dy[0] = p[1][1] - p[0][1];
      dx[0] = p[1][0] - p[0][0];
    }
    if (end == n) {
      dy[n - 1 - begin] = p[n - 1][1] - p[n - 2][1];
      dx[n - 1 - begin] = p[n - 1][0] - p[n - 2][0];
    }
    atan2_batch(dy, dx, o.data() + begin, end - begin);
  }
  return o;
}

Values parametric_curvature(std::span<const double> x, std::span<const double> y, std::size_t n) {
  Values k = uninitialized<double>(n);
  double x1[kBlock + 2], y1[kBlock + 2], x2[kBlock], y2[kBlock], q[kBlock], p[kBlock];
  InterruptPoll poll;
  for (std::size_t begin = 0; begin < n; begin += kBlock) {
    const std::size_t end = std::min(n, begin + kBlock);
    const std::size_t m = end - begin;
    poll.tick(static_cast<std::uint32_t>(m));
    differences_at(x, begin, end, x1, x2);
    differences_at(y, begin, end, y1, y2);
    // The first differences at the block's points start one entry in, except in the first block.
    const double* a = x1 + (begin == 0 ? 0 : 1);
    const double* b = y1 + (begin == 0 ? 0 : 1);
    for (std::size_t j = 0; j < m; ++j) q[j] = a[j] * a[j] + b[j] * b[j];
    pow_three_halves_batch(q, p, m);
    for (std::size_t j = 0; j < m; ++j) k[begin + j] = (a[j] * y2[j] - x2[j] * b[j]) / p[j];
  }
  return k;
}

}  // namespace tg

// Batches of libm calls evaluated several at a time, with results bit for bit those of the C
// library's own functions (libm_batch.cpp says how, and where that is guaranteed).
#pragma once

#include <cstddef>

namespace tg {

// The vector kernels the batches use on this machine (libm_batch.cpp says how they are chosen).
enum class SimdKernels { none, avx2, avx512 };
SimdKernels simd_kernels();

// out[i] = std::atan2(y[i], x[i]) for i < n.
void atan2_batch(const double* y, const double* x, double* out, std::size_t n);

// out[i] = std::pow(q[i], 1.5) for i < n.
void pow_three_halves_batch(const double* q, double* out, std::size_t n);

}  // namespace tg

#include "util/circle_fit.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "util/error.hpp"

// LAPACK's Fortran entry point. The OpenBLAS build the package ships prefixes its symbols
// (TRACKGEOM_LAPACK_PREFIX, set by the build); a system LAPACK has none. Character arguments
// carry hidden lengths at the end of the argument list.
#ifndef TRACKGEOM_LAPACK_PREFIX
#define TRACKGEOM_LAPACK_PREFIX
#endif
#define TG_LAPACK_CAT2(a, b) a##b
#define TG_LAPACK_CAT(a, b) TG_LAPACK_CAT2(a, b)
#define TG_DGESVD TG_LAPACK_CAT(TRACKGEOM_LAPACK_PREFIX, dgesvd_)

extern "C" void TG_DGESVD(const char* jobu, const char* jobvt, const int* m, const int* n,
                          double* a, const int* lda, double* s, double* u, const int* ldu,
                          double* vt, const int* ldvt, double* work, const int* lwork, int* info,
                          std::size_t jobu_len, std::size_t jobvt_len);

namespace tg {

namespace {

double mean(std::span<const double> v) {
  double sum = 0.0;
  for (double e : v) sum += e;
  return sum / static_cast<double>(v.size());
}

// Right singular vectors of the m x 3 column-major matrix a (overwritten). Returns false when
// LAPACK reports failure.
bool right_singular_vectors(std::vector<double>& a, int m, double (&vt)[9]) {
  const char jobu = 'N';
  const char jobvt = 'A';
  const int n = 3;
  const int lda = m;
  const int ldu = m;
  const int ldvt = 3;
  double s[3];
  double u_unused[1];
  int info = 0;

  // Workspace query first, then the decomposition.
  double work_size = 0.0;
  int lwork = -1;
  TG_DGESVD(&jobu, &jobvt, &m, &n, a.data(), &lda, s, u_unused, &ldu, vt, &ldvt, &work_size,
            &lwork, &info, 1, 1);
  if (info != 0) return false;
  // LAPACK returns the size as a double; it always fits an int for these shapes.
  lwork = static_cast<int>(work_size);
  if (lwork < 1) lwork = 1;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  TG_DGESVD(&jobu, &jobvt, &m, &n, a.data(), &lda, s, u_unused, &ldu, vt, &ldvt, work.data(),
            &lwork, &info, 1, 1);
  return info == 0;
}

}  // namespace

std::optional<CircleFit> taubin_circle_fit(std::span<const double> x, std::span<const double> y) {
  if (x.size() != y.size()) {
    fail("taubin_circle_fit needs x and y of equal length (" + std::to_string(x.size()) +
         " and " + std::to_string(y.size()) + ")");
  }
  if (x.empty()) return std::nullopt;
  const std::size_t m = x.size();
  // LAPACK takes 32-bit dimensions; the leading dimension is m.
  if (m > static_cast<std::size_t>(std::numeric_limits<int>::max())) fail("capacity overflow");

  const double x_mean = mean(x);
  const double y_mean = mean(y);

  // Column-major m x 3 matrix: Z0, then X, then Y. Z goes into the first column before it is
  // normalised in place.
  check_capacity<double>(3 * m);
  std::vector<double> a(3 * m);
  double* z0 = a.data();
  double* xc = a.data() + m;
  double* yc = a.data() + 2 * m;
  for (std::size_t i = 0; i < m; ++i) {
    xc[i] = x[i] - x_mean;
    yc[i] = y[i] - y_mean;
    z0[i] = xc[i] * xc[i] + yc[i] * yc[i];
  }
  const double z_mean = mean(std::span<const double>(z0, m));
  const double s = std::sqrt(z_mean) + std::sqrt(z_mean);
  bool finite = true;
  for (std::size_t i = 0; i < m; ++i) {
    z0[i] = (z0[i] - z_mean) / s;
    finite &= std::isfinite(z0[i]) & std::isfinite(xc[i]) & std::isfinite(yc[i]);
  }
  // LAPACK is not safe on non-finite input (it can fail to converge and never return).
  if (!finite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return CircleFit{nan, nan, nan, nan};
  }

  double vt[9];  // column-major 3 x 3: row k of V^T is vt[k], vt[k + 3], vt[k + 6]
  if (!right_singular_vectors(a, static_cast<int>(m), vt)) return std::nullopt;
  const double a1 = vt[2];
  const double a2 = vt[5];
  const double a3 = vt[8];

  const double coef_a = a1 / s;
  const double coef_b = a2;
  const double coef_c = a3;
  const double coef_d = -z_mean * coef_a;

  const double center_x = x_mean + (-0.5 * coef_b) / coef_a;
  const double center_y = y_mean + (-0.5 * coef_c) / coef_a;
  const double radius = std::sqrt(-4.0 * coef_a * coef_d + (coef_c * coef_c + coef_b * coef_b)) *
                        0.5 / std::fabs(coef_a);

  double sum = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const double dx = x[i] - center_x;
    const double dy = y[i] - center_y;
    const double d = std::sqrt(dx * dx + dy * dy) - radius;
    sum += d * d;
  }
  const double rmse = std::sqrt(sum / static_cast<double>(m));
  return CircleFit{center_x, center_y, radius, rmse};
}

}  // namespace tg

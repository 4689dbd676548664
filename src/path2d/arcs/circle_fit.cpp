#include "path2d/arcs/circle_fit.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "runtime/error.hpp"
#include "runtime/interrupt.hpp"

// LAPACK's Fortran entry point. The OpenBLAS build the package ships prefixes its symbols
// (TRACKGEOM_LAPACK_PREFIX, set by the build); a system LAPACK has none. Character arguments
// carry hidden lengths at the end of the argument list.
#ifndef TRACKGEOM_LAPACK_PREFIX
#define TRACKGEOM_LAPACK_PREFIX
#endif
#define TG_LAPACK_CAT2(a, b) a##b
#define TG_LAPACK_CAT(a, b) TG_LAPACK_CAT2(a, b)
#define TG_DGESVD TG_LAPACK_CAT(TRACKGEOM_LAPACK_PREFIX, dgesvd_)

#ifdef TRACKGEOM_OPENBLAS_THREADS
// OpenBLAS starts a thread pool when it loads and splits larger BLAS calls across it. The fits
// here are far too small to gain from that, and a split can change the rounding of a result
// with the machine's core count: all calls made for the fit stay on the calling thread.
extern "C" void TG_LAPACK_CAT(TRACKGEOM_LAPACK_PREFIX, openblas_set_num_threads)(int);
#endif

extern "C" void TG_DGESVD(const char* jobu, const char* jobvt, const int* m, const int* n,
                          double* a, const int* lda, double* s, double* u, const int* ldu,
                          double* vt, const int* ldvt, double* work, const int* lwork, int* info,
                          std::size_t jobu_len, std::size_t jobvt_len);

namespace tg {

namespace {

// Sums in eight interleaved lanes, combined in a fixed order: deterministic, and free of the
// one long chain of dependent additions that a plain loop has.
struct LaneSum {
  double lane[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  double tail = 0.0;

  double total() const {
    double sum = 0.0;
    for (std::size_t k = 0; k < 4; ++k) sum += lane[k] + lane[k + 4];
    return sum + tail;
  }
};

constexpr std::size_t lanes = 8;

// Right singular vectors of the m x 3 column-major matrix a (overwritten). Returns false when
// LAPACK reports failure.
bool right_singular_vectors(CircleFitWorkspace& ws, int m, double (&vt)[9]) {
#ifdef TRACKGEOM_OPENBLAS_THREADS
  static const bool single_threaded = [] {
    TG_LAPACK_CAT(TRACKGEOM_LAPACK_PREFIX, openblas_set_num_threads)(1);
    return true;
  }();
  (void)single_threaded;
#endif
  double* a = ws.matrix.data();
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
  TG_DGESVD(&jobu, &jobvt, &m, &n, a, &lda, s, u_unused, &ldu, vt, &ldvt, &work_size, &lwork, &info,
            1, 1);
  if (info != 0) return false;
  // LAPACK returns the size as a double; it always fits an int for these shapes.
  lwork = static_cast<int>(work_size);
  if (lwork < 1) lwork = 1;
  if (ws.work.size() < static_cast<std::size_t>(lwork))
    ws.work.resize(static_cast<std::size_t>(lwork));
  TG_DGESVD(&jobu, &jobvt, &m, &n, a, &lda, s, u_unused, &ldu, vt, &ldvt, ws.work.data(), &lwork,
            &info, 1, 1);
  return info == 0;
}

}  // namespace

std::optional<CircleFit> taubin_circle_fit(std::span<const double> x, std::span<const double> y,
                                           CircleFitWorkspace& workspace) {
  if (x.size() != y.size()) {
    fail("taubin_circle_fit needs x and y of equal length (" + std::to_string(x.size()) + " and " +
         std::to_string(y.size()) + ")");
  }
  if (x.empty()) return std::nullopt;
  const std::size_t m = x.size();
  // LAPACK takes 32-bit dimensions; the leading dimension is m.
  if (m > static_cast<std::size_t>(std::numeric_limits<int>::max())) fail("capacity overflow");

  const std::size_t blocked = m - m % lanes;
  const double count = static_cast<double>(m);
  // A fit of many points takes long enough to ask between its passes whether to stop (the
  // decomposition itself cannot be stopped).
  const bool long_fit = m >= (std::size_t{1} << 16);
  auto between_passes = [long_fit] {
    if (long_fit) check_interrupt();
  };

  LaneSum x_sum, y_sum;
  for (std::size_t i = 0; i < blocked; i += lanes) {
    for (std::size_t k = 0; k < lanes; ++k) {
      x_sum.lane[k] += x[i + k];
      y_sum.lane[k] += y[i + k];
    }
  }
  for (std::size_t i = blocked; i < m; ++i) {
    x_sum.tail += x[i];
    y_sum.tail += y[i];
  }
  between_passes();
  const double x_mean = x_sum.total() / count;
  const double y_mean = y_sum.total() / count;

  // Column-major m x 3 matrix: Z0, then X, then Y. Z goes into the first column before it is
  // normalised in place.
  check_capacity<double>(3 * m);
  if (workspace.matrix.size() < 3 * m) workspace.matrix.resize(3 * m);
  double* z0 = workspace.matrix.data();
  double* xc = z0 + m;
  double* yc = z0 + 2 * m;
  LaneSum z_sum;
  auto centre = [&](std::size_t i) {
    const double dx = x[i] - x_mean;
    const double dy = y[i] - y_mean;
    xc[i] = dx;
    yc[i] = dy;
    return z0[i] = dx * dx + dy * dy;
  };
  for (std::size_t i = 0; i < blocked; i += lanes) {
    for (std::size_t k = 0; k < lanes; ++k) z_sum.lane[k] += centre(i + k);
  }
  for (std::size_t i = blocked; i < m; ++i) z_sum.tail += centre(i);
  between_passes();
  const double z_mean = z_sum.total() / count;
  const double s = std::sqrt(z_mean) + std::sqrt(z_mean);

  // LAPACK is not safe on non-finite input (it can fail to converge and never return). Any NaN
  // or infinity in X or Y, or an overflow of their squares, makes z_mean non-finite and with it
  // every Z0; so do identical points (0 / 0). Checking Z0 covers the whole matrix: 0 * v is NaN
  // exactly for a non-finite v.
  double probe[lanes] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < blocked; i += lanes) {
    for (std::size_t k = 0; k < lanes; ++k) {
      z0[i + k] = (z0[i + k] - z_mean) / s;
      probe[k] += 0.0 * z0[i + k];
    }
  }
  for (std::size_t i = blocked; i < m; ++i) {
    z0[i] = (z0[i] - z_mean) / s;
    probe[0] += 0.0 * z0[i];
  }
  double finite_probe = 0.0;
  for (double p : probe) finite_probe += p;
  if (!(finite_probe == 0.0)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return CircleFit{nan, nan, nan, nan};
  }

  double vt[9];  // column-major 3 x 3: row k of V^T is vt[k], vt[k + 3], vt[k + 6]
  between_passes();
  if (!right_singular_vectors(workspace, static_cast<int>(m), vt)) return std::nullopt;
  between_passes();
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

#include "path2d/path_smoothing/qp_solver.hpp"

#include <cmath>
#include <limits>

#include <Eigen/Sparse>
#include <piqp/piqp.hpp>

#include "util/error.hpp"

namespace tg::qp {
namespace {

using Index = std::int64_t;
using SparseMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, Index>;
using Vector = Eigen::Matrix<double, Eigen::Dynamic, 1>;

void check_csc(const CscMatrix& m) {
  if (m.col_ptr.size() != m.cols + 1 || m.col_ptr.front() != 0) fail("malformed sparse matrix");
  const auto nnz = static_cast<std::size_t>(m.col_ptr.back());
  if (m.row_idx.size() != nnz || m.values.size() != nnz) fail("malformed sparse matrix");
  for (std::size_t j = 0; j < m.cols; ++j) {
    if (m.col_ptr[j] > m.col_ptr[j + 1]) fail("malformed sparse matrix");
    for (Index k = m.col_ptr[j]; k < m.col_ptr[j + 1]; ++k) {
      const Index r = m.row_idx[static_cast<std::size_t>(k)];
      if (r < 0 || static_cast<std::size_t>(r) >= m.rows) fail("malformed sparse matrix");
      if (k > m.col_ptr[j] && r <= m.row_idx[static_cast<std::size_t>(k - 1)]) {
        fail("malformed sparse matrix");
      }
    }
  }
}

bool all_finite(const std::vector<double>& v) {
  for (double x : v) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

// Rows [first, first + count) of `a` as a matrix of their own, keeping only the rows for which
// keep(row) holds (renumbered in order).
template <class Keep>
SparseMatrix row_block(const CscMatrix& a, std::size_t first, std::size_t count, Keep keep) {
  std::vector<Index> new_row(count, -1);
  Index kept = 0;
  for (std::size_t r = 0; r < count; ++r) {
    if (keep(first + r)) new_row[r] = kept++;
  }
  std::vector<Eigen::Triplet<double, Index>> entries;
  for (std::size_t j = 0; j < a.cols; ++j) {
    for (Index k = a.col_ptr[j]; k < a.col_ptr[j + 1]; ++k) {
      const auto r = static_cast<std::size_t>(a.row_idx[static_cast<std::size_t>(k)]);
      if (r < first || r >= first + count || new_row[r - first] < 0) continue;
      entries.emplace_back(new_row[r - first], static_cast<Index>(j),
                           a.values[static_cast<std::size_t>(k)]);
    }
  }
  SparseMatrix m(kept, static_cast<Index>(a.cols));
  m.setFromTriplets(entries.begin(), entries.end());
  return m;
}

Status status_from(piqp::Status s) {
  switch (s) {
    case piqp::Status::PIQP_SOLVED: return Status::Solved;
    case piqp::Status::PIQP_PRIMAL_INFEASIBLE: return Status::PrimalInfeasible;
    case piqp::Status::PIQP_DUAL_INFEASIBLE: return Status::DualInfeasible;
    case piqp::Status::PIQP_MAX_ITER_REACHED: return Status::MaxIterations;
    case piqp::Status::PIQP_NUMERICS: return Status::NumericalError;
    default: return Status::Unsolved;
  }
}

}  // namespace

Solution solve(const CscMatrix& p_upper, const std::vector<double>& q, const CscMatrix& a,
               const std::vector<double>& b, std::size_t zero_cone, std::size_t nonneg_cone,
               const Settings& settings) {
  const std::size_t n = p_upper.cols;
  if (p_upper.rows != n || q.size() != n || a.cols != n || a.rows != b.size() ||
      zero_cone > a.rows || a.rows - zero_cone != nonneg_cone) {
    fail("quadratic program of inconsistent sizes");
  }
  check_csc(p_upper);
  check_csc(a);

  Solution out;
  if (!all_finite(p_upper.values) || !all_finite(q) || !all_finite(a.values) || !all_finite(b)) {
    out.status = Status::InvalidData;
    return out;
  }

  // PIQP's form: min 1/2 x'Px + c'x  s.t.  A x = b (equalities), G x <= h_u (inequalities).
  // An upper bound at or beyond PIQP_INF does not constrain anything; PIQP itself would zero
  // such a row (and say so on stderr), so it is left out here.
  const SparseMatrix p = Eigen::Map<const SparseMatrix>(
      static_cast<Index>(n), static_cast<Index>(n), p_upper.col_ptr.back(),
      p_upper.col_ptr.data(), p_upper.row_idx.data(), p_upper.values.data());
  const Vector c = Eigen::Map<const Vector>(q.data(), static_cast<Index>(n));
  const SparseMatrix a_eq = row_block(a, 0, zero_cone, [](std::size_t) { return true; });
  const Vector b_eq = Eigen::Map<const Vector>(b.data(), static_cast<Index>(zero_cone));
  const SparseMatrix g =
      row_block(a, zero_cone, nonneg_cone, [&](std::size_t r) { return b[r] < PIQP_INF; });
  Vector h_u(g.rows());
  for (std::size_t r = zero_cone, i = 0; r < a.rows; ++r) {
    if (b[r] < PIQP_INF) h_u[static_cast<Index>(i++)] = b[r];
  }

  piqp::SparseSolver<double, Index> solver;
  piqp::Settings<double>& s = solver.settings();
  s.verbose = settings.verbose;
  if (settings.max_iter) s.max_iter = static_cast<piqp::isize>(*settings.max_iter);
  if (settings.tol_gap_abs) s.eps_duality_gap_abs = *settings.tol_gap_abs;
  if (settings.tol_gap_rel) s.eps_duality_gap_rel = *settings.tol_gap_rel;
  if (settings.tol_feas) {
    // A residual passes when it is below the tolerance absolutely or relative to the size of
    // the data, as in conic solvers' "tol * max(1, norm)".
    s.eps_abs = *settings.tol_feas;
    s.eps_rel = *settings.tol_feas;
  }
  if (settings.iterative_refinement_reltol) {
    s.iterative_refinement_eps_rel = *settings.iterative_refinement_reltol;
  }
  if (settings.iterative_refinement_abstol) {
    s.iterative_refinement_eps_abs = *settings.iterative_refinement_abstol;
  }

  using piqp::nullopt;
  using CMat = piqp::CSparseMatRef<double, Index>;
  using CVec = piqp::CVecRef<double>;
  solver.setup(p, c,
               zero_cone > 0 ? piqp::optional<CMat>(a_eq) : nullopt,
               zero_cone > 0 ? piqp::optional<CVec>(b_eq) : nullopt,
               g.rows() > 0 ? piqp::optional<CMat>(g) : nullopt,
               nullopt,
               g.rows() > 0 ? piqp::optional<CVec>(h_u) : nullopt);
  out.status = status_from(solver.solve());
  if (out.status == Status::Solved) {
    const Vector& x = solver.result().x;
    out.z.assign(x.data(), x.data() + x.size());
  }
  return out;
}

}  // namespace tg::qp

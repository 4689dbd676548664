#include "path2d/path_smoothing/qp_solver.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Sparse>
#include <piqp/piqp.hpp>

#include "util/error.hpp"

namespace tg::qp {
namespace {

// PIQP's own index type. Problems too large for it (over 2^31 - 1 rows, columns or entries)
// fail as a capacity overflow; they would need far more memory than their data anyway.
using Index = int;
using SparseMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, Index>;
using Vector = Eigen::Matrix<double, Eigen::Dynamic, 1>;

constexpr std::int64_t max_index = std::numeric_limits<Index>::max();

void check_csc(const CscMatrix& m) {
  if (m.col_ptr.size() != m.cols + 1 || m.col_ptr.front() != 0) fail("malformed sparse matrix");
  if (m.rows > static_cast<std::size_t>(max_index) || m.cols > static_cast<std::size_t>(max_index) ||
      m.col_ptr.back() > max_index) {
    fail("capacity overflow");
  }
  const auto nnz = static_cast<std::size_t>(m.col_ptr.back());
  if (m.row_idx.size() != nnz || m.values.size() != nnz) fail("malformed sparse matrix");
  for (std::size_t j = 0; j < m.cols; ++j) {
    if (m.col_ptr[j] > m.col_ptr[j + 1]) fail("malformed sparse matrix");
    for (std::int64_t k = m.col_ptr[j]; k < m.col_ptr[j + 1]; ++k) {
      const std::int64_t r = m.row_idx[static_cast<std::size_t>(k)];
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

// Rows [first, first + count) of `a` for which keep(row) holds, renumbered in order, as a
// compressed matrix of PIQP's index type.
template <class Keep>
SparseMatrix row_block(const CscMatrix& a, std::size_t first, std::size_t count, Keep keep) {
  std::vector<Index> new_row(count, -1);
  Index kept = 0;
  for (std::size_t r = 0; r < count; ++r) {
    if (keep(first + r)) new_row[r] = kept++;
  }
  const auto in_block = [&](std::int64_t k) {
    const auto r = static_cast<std::size_t>(a.row_idx[static_cast<std::size_t>(k)]);
    return r >= first && r < first + count && new_row[r - first] >= 0;
  };
  std::int64_t nnz = 0;
  for (std::int64_t k = 0; k < a.col_ptr.back(); ++k) nnz += in_block(k) ? 1 : 0;
  SparseMatrix m(kept, static_cast<Index>(a.cols));
  m.resizeNonZeros(static_cast<Index>(nnz));
  Index pos = 0;
  for (std::size_t j = 0; j < a.cols; ++j) {
    m.outerIndexPtr()[j] = pos;
    for (std::int64_t k = a.col_ptr[j]; k < a.col_ptr[j + 1]; ++k) {
      if (!in_block(k)) continue;
      const auto r = static_cast<std::size_t>(a.row_idx[static_cast<std::size_t>(k)]);
      m.innerIndexPtr()[pos] = new_row[r - first];
      m.valuePtr()[pos] = a.values[static_cast<std::size_t>(k)];
      ++pos;
    }
  }
  m.outerIndexPtr()[a.cols] = pos;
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

  // PIQP's form: min 1/2 x'Px + c'x  s.t.  A x = b,  G x <= h_u,  x_l <= x <= x_u.
  // An inequality row with a single entry of +1 or -1 bounds one variable; it goes to x_u or
  // x_l (the same set, and PIQP treats variable bounds without growing its linear systems).
  // An upper bound at or beyond PIQP_INF constrains nothing; PIQP itself would zero such a row
  // (and say so on stderr), so it is left out here.
  std::vector<std::int64_t> row_entries(nonneg_cone, 0);
  std::vector<std::int64_t> row_entry(nonneg_cone, -1);
  for (std::size_t j = 0; j < a.cols; ++j) {
    for (std::int64_t k = a.col_ptr[j]; k < a.col_ptr[j + 1]; ++k) {
      const auto r = static_cast<std::size_t>(a.row_idx[static_cast<std::size_t>(k)]);
      if (r < zero_cone) continue;
      ++row_entries[r - zero_cone];
      row_entry[r - zero_cone] = k;
    }
  }
  std::vector<std::size_t> row_column(nonneg_cone, 0);
  for (std::size_t j = 0; j < a.cols; ++j) {
    for (std::int64_t k = a.col_ptr[j]; k < a.col_ptr[j + 1]; ++k) {
      const auto r = static_cast<std::size_t>(a.row_idx[static_cast<std::size_t>(k)]);
      if (r >= zero_cone) row_column[r - zero_cone] = j;
    }
  }
  constexpr double inf = std::numeric_limits<double>::infinity();
  Vector x_l = Vector::Constant(static_cast<Eigen::Index>(n), -inf);
  Vector x_u = Vector::Constant(static_cast<Eigen::Index>(n), inf);
  bool any_bound = false;
  std::vector<char> in_g(nonneg_cone, 0);
  for (std::size_t i = 0; i < nonneg_cone; ++i) {
    const double rhs = b[zero_cone + i];
    if (rhs >= PIQP_INF) continue;
    const double coefficient =
        row_entries[i] == 1 ? a.values[static_cast<std::size_t>(row_entry[i])] : 0.0;
    const auto j = static_cast<Eigen::Index>(row_column[i]);
    if (coefficient == 1.0) {
      x_u[j] = std::min(x_u[j], rhs);
      any_bound = true;
    } else if (coefficient == -1.0) {
      x_l[j] = std::max(x_l[j], -rhs);
      any_bound = true;
    } else {
      in_g[i] = 1;
    }
  }
  for (Eigen::Index j = 0; j < x_l.size(); ++j) {
    // Contradicting bounds on one variable: no point satisfies the rows.
    if (x_l[j] > x_u[j]) {
      out.status = Status::PrimalInfeasible;
      return out;
    }
  }

  const SparseMatrix p = row_block(p_upper, 0, n, [](std::size_t) { return true; });
  const Vector c = Eigen::Map<const Vector>(q.data(), static_cast<Eigen::Index>(n));
  const SparseMatrix a_eq = row_block(a, 0, zero_cone, [](std::size_t) { return true; });
  const Vector b_eq = Eigen::Map<const Vector>(b.data(), static_cast<Eigen::Index>(zero_cone));
  const SparseMatrix g =
      row_block(a, zero_cone, nonneg_cone, [&](std::size_t r) { return in_g[r - zero_cone] != 0; });
  Vector h_u(g.rows());
  for (std::size_t i = 0, k = 0; i < nonneg_cone; ++i) {
    if (in_g[i]) h_u[static_cast<Eigen::Index>(k++)] = b[zero_cone + i];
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
               g.rows() > 0 ? piqp::optional<CVec>(h_u) : nullopt,
               any_bound ? piqp::optional<CVec>(x_l) : nullopt,
               any_bound ? piqp::optional<CVec>(x_u) : nullopt);
  out.status = status_from(solver.solve());
  if (out.status == Status::Solved) {
    const Vector& x = solver.result().x;
    out.z.assign(x.data(), x.data() + x.size());
  }
  return out;
}

}  // namespace tg::qp

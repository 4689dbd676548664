#include "path2d/smoothing/qp_solver.hpp"

#include <Eigen/Sparse>
#include <algorithm>
#include <cmath>
#include <limits>
#include <piqp/piqp.hpp>

#include "util/error.hpp"
#include "util/interrupt.hpp"

namespace tg::qp {
namespace {

// PIQP's own index type. Problems too large for it (over 2^31 - 1 rows, columns or entries)
// fail as a capacity overflow; they would need far more memory than their data anyway.
using Index = int;
using SparseMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, Index>;
using RowMajorMatrix = Eigen::SparseMatrix<double, Eigen::RowMajor, Index>;
using Vector = Eigen::Matrix<double, Eigen::Dynamic, 1>;

constexpr std::int64_t max_index = std::numeric_limits<Index>::max();

void check_csc(const CscMatrix& m) {
  if (m.col_ptr.size() != m.cols + 1 || m.col_ptr.front() != 0) fail("malformed sparse matrix");
  if (m.rows > static_cast<std::size_t>(max_index) ||
      m.cols > static_cast<std::size_t>(max_index) || m.col_ptr.back() > max_index) {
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

// `a` as a compressed matrix of PIQP's index type.
SparseMatrix to_sparse(const CscMatrix& a) {
  SparseMatrix m(static_cast<Index>(a.rows), static_cast<Index>(a.cols));
  m.resizeNonZeros(static_cast<Index>(a.col_ptr.back()));
  for (std::size_t j = 0; j <= a.cols; ++j) m.outerIndexPtr()[j] = static_cast<Index>(a.col_ptr[j]);
  for (std::size_t k = 0; k < a.row_idx.size(); ++k) {
    m.innerIndexPtr()[k] = static_cast<Index>(a.row_idx[k]);
    m.valuePtr()[k] = a.values[k];
  }
  return m;
}

// The rows of `m` whose flag in `keep` is set, renumbered in order.
SparseMatrix select_rows(const SparseMatrix& m, const std::vector<char>& keep) {
  std::vector<Index> new_row(keep.size(), -1);
  Index kept = 0;
  for (std::size_t r = 0; r < keep.size(); ++r) {
    if (keep[r]) new_row[r] = kept++;
  }
  std::vector<Eigen::Triplet<double, Index>> entries;
  for (Index j = 0; j < m.outerSize(); ++j) {
    for (SparseMatrix::InnerIterator it(m, j); it; ++it) {
      const Index r = new_row[static_cast<std::size_t>(it.row())];
      if (r >= 0) entries.emplace_back(r, j, it.value());
    }
  }
  SparseMatrix out(kept, m.cols());
  out.setFromTriplets(entries.begin(), entries.end());
  return out;
}

Status status_from(piqp::Status s) {
  switch (s) {
    case piqp::Status::PIQP_SOLVED:
      return Status::Solved;
    case piqp::Status::PIQP_PRIMAL_INFEASIBLE:
      return Status::PrimalInfeasible;
    case piqp::Status::PIQP_DUAL_INFEASIBLE:
      return Status::DualInfeasible;
    case piqp::Status::PIQP_MAX_ITER_REACHED:
      return Status::MaxIterations;
    case piqp::Status::PIQP_NUMERICS:
      return Status::NumericalError;
    default:
      return Status::Unsolved;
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
  const auto infeasible = [&out]() -> Solution& {
    out.status = Status::PrimalInfeasible;
    return out;
  };

  // Exact presolve. An equality row with a single entry fixes its variable; an equality row
  // holding a variable that occurs in no other row defines that variable in terms of the rest,
  // so it leaves the problem together with the row. What is left is the same problem in the
  // remaining variables w, with z = z0 + T w, and it is what PIQP sees: typically far smaller
  // and free of equality rows. (Substituting the equalities is what keeps PIQP reliable on
  // long smooth paths: with them in its linear systems, whose Hessian block has a condition
  // number growing like n^4, the steps lose their accuracy near the optimum and the solve
  // stalls at the iteration limit.) Rows that end up without variables are checked here.
  const double tol = settings.tol_feas.value_or(1e-8);
  const auto violates = [tol](double excess, double scale) {
    return excess > tol * std::max(1.0, std::abs(scale));
  };
  tg::InterruptPoll poll;
  const std::size_t rows = a.rows;
  const SparseMatrix a_cols = to_sparse(a);
  const RowMajorMatrix a_rows = a_cols;

  // Occurrences of each variable in the rows (an explicit zero is no occurrence).
  std::vector<std::size_t> occurrences(n, 0);
  for (std::size_t j = 0, k = 0; j < n; ++j) {
    std::size_t count = 0;
    for (; k < static_cast<std::size_t>(a.col_ptr[j + 1]); ++k) count += a.values[k] != 0.0;
    occurrences[j] = count;
  }

  enum class Role : char { Kept, Fixed, Defined };
  std::vector<Role> role(n, Role::Kept);
  std::vector<Index> pivot_row(n, -1);
  std::vector<char> row_done(rows, 0);
  Vector z0 = Vector::Zero(static_cast<Eigen::Index>(n));

  for (std::size_t r = 0; r < zero_cone; ++r) {
    poll.tick();
    Index only = -1;
    double coefficient = 0.0;
    std::size_t count = 0;
    for (RowMajorMatrix::InnerIterator it(a_rows, static_cast<Index>(r)); it; ++it) {
      if (it.value() == 0.0) continue;
      ++count;
      only = it.col();
      coefficient = it.value();
    }
    if (count == 0) {
      if (violates(std::abs(b[r]), b[r])) return infeasible();
      row_done[r] = 1;
    } else if (count == 1) {
      const double value = b[r] / coefficient;
      const auto j = static_cast<std::size_t>(only);
      if (role[j] == Role::Fixed && violates(std::abs(value - z0[only]), value))
        return infeasible();
      role[j] = Role::Fixed;
      z0[only] = value;
      row_done[r] = 1;
    }
  }
  for (std::size_t r = 0; r < zero_cone; ++r) {
    poll.tick();
    if (row_done[r]) continue;
    Index pivot = -1;
    double pivot_value = 0.0;
    for (RowMajorMatrix::InnerIterator it(a_rows, static_cast<Index>(r)); it; ++it) {
      const auto j = static_cast<std::size_t>(it.col());
      if (it.value() != 0.0 && role[j] == Role::Kept && occurrences[j] == 1 &&
          std::abs(it.value()) > std::abs(pivot_value)) {
        pivot = it.col();
        pivot_value = it.value();
      }
    }
    if (pivot < 0) continue;
    role[static_cast<std::size_t>(pivot)] = Role::Defined;
    pivot_row[static_cast<std::size_t>(pivot)] = static_cast<Index>(r);
    row_done[r] = 1;
  }

  std::vector<Index> w_of(n, -1);
  Index nw = 0;
  for (std::size_t j = 0; j < n; ++j) {
    if (role[j] == Role::Kept) w_of[j] = nw++;
  }
  std::vector<Eigen::Triplet<double, Index>> t_entries;
  t_entries.reserve(n);
  for (std::size_t j = 0; j < n; ++j) {
    poll.tick();
    if (role[j] == Role::Kept) {
      t_entries.emplace_back(static_cast<Index>(j), w_of[j], 1.0);
    } else if (role[j] == Role::Defined) {
      // pivot * z_j + sum of the others = b_r: z_j = (b_r - fixed part - kept part) / pivot.
      const Index r = pivot_row[j];
      double pivot = 0.0;
      double value = b[static_cast<std::size_t>(r)];
      for (RowMajorMatrix::InnerIterator it(a_rows, r); it; ++it) {
        if (static_cast<std::size_t>(it.col()) == j) pivot = it.value();
      }
      for (RowMajorMatrix::InnerIterator it(a_rows, r); it; ++it) {
        const auto k = static_cast<std::size_t>(it.col());
        if (k == j || it.value() == 0.0) continue;
        if (role[k] == Role::Fixed) {
          value -= it.value() * z0[it.col()];
        } else {
          t_entries.emplace_back(static_cast<Index>(j), w_of[k], -it.value() / pivot);
        }
      }
      z0[static_cast<Eigen::Index>(j)] = value / pivot;
    }
  }
  SparseMatrix t(static_cast<Index>(n), nw);
  t.setFromTriplets(t_entries.begin(), t_entries.end());
  const RowMajorMatrix t_rows = t;

  // The rows left, in w: (A T) w (=, <=) b - A z0. An inequality row with a single entry bounds
  // its variable (PIQP treats variable bounds without growing its linear systems); one whose
  // bound is at or beyond PIQP_INF constrains nothing (PIQP would drop it itself, and say so
  // on stderr), so it is left out here.
  const SparseMatrix at = a_cols * t;
  const RowMajorMatrix at_rows = at;
  const Vector rhs =
      Eigen::Map<const Vector>(b.data(), static_cast<Eigen::Index>(rows)) - a_cols * z0;
  constexpr double inf = std::numeric_limits<double>::infinity();
  Vector x_l = Vector::Constant(nw, -inf);
  Vector x_u = Vector::Constant(nw, inf);
  bool any_bound = false;
  std::vector<char> keep_eq(rows, 0);
  std::vector<char> keep_in(rows, 0);
  for (std::size_t r = 0; r < rows; ++r) {
    poll.tick();
    if (row_done[r] || (r >= zero_cone && b[r] >= PIQP_INF)) continue;
    Index only = -1;
    double coefficient = 0.0;
    std::size_t count = 0;
    for (RowMajorMatrix::InnerIterator it(at_rows, static_cast<Index>(r)); it; ++it) {
      if (it.value() == 0.0) continue;
      ++count;
      only = it.col();
      coefficient = it.value();
    }
    const double h = rhs[static_cast<Eigen::Index>(r)];
    if (count == 0) {
      if (violates(r < zero_cone ? std::abs(h) : -h, b[r])) return infeasible();
    } else if (r < zero_cone) {
      keep_eq[r] = 1;
    } else if (count == 1) {
      any_bound = true;
      if (coefficient > 0.0) {
        x_u[only] = std::min(x_u[only], h / coefficient);
      } else {
        x_l[only] = std::max(x_l[only], h / coefficient);
      }
    } else {
      keep_in[r] = 1;
    }
  }
  for (Index j = 0; j < nw; ++j) {
    // Contradicting bounds on one variable: no point satisfies the rows.
    if (x_l[j] > x_u[j]) return infeasible();
  }
  if (nw == 0) {
    out.status = Status::Solved;
    out.z.assign(z0.data(), z0.data() + z0.size());
    return out;
  }

  // Each remaining variable is measured from the middle of its bounds (or from its one finite
  // bound): w = m + u. PIQP judges its residuals and duality gap also relative to the size of
  // the data, and data of the size of the coordinates (a path far from the origin, or long)
  // would let it stop well short of the tolerances; measured this way, the data are of the
  // size of the possible moves.
  Vector m = Vector::Zero(nw);
  for (Index j = 0; j < nw; ++j) {
    const bool lower = std::isfinite(x_l[j]);
    const bool upper = std::isfinite(x_u[j]);
    m[j] = lower && upper ? x_l[j] + 0.5 * (x_u[j] - x_l[j])
           : lower        ? x_l[j]
           : upper        ? x_u[j]
                          : 0.0;
  }
  z0 += t * m;
  x_l -= m;
  x_u -= m;

  // The cost in u: 1/2 u'(T'PT)u + (T'(P z0 + q))'u, plus a constant that does not move the
  // minimiser and is left out.
  // T'PT, upper triangle, accumulated entry by entry: every row of T holds one or a few
  // entries, so this costs a few operations per entry of P.
  const SparseMatrix p_sparse = to_sparse(p_upper);
  std::vector<Eigen::Triplet<double, Index>> pw_entries;
  pw_entries.reserve(static_cast<std::size_t>(p_sparse.nonZeros()));
  const auto add = [&pw_entries](Index r, Index c, double v) {
    if (r <= c) {
      pw_entries.emplace_back(r, c, v);
    } else {
      pw_entries.emplace_back(c, r, v);
    }
  };
  for (Index j = 0; j < p_sparse.outerSize(); ++j) {
    poll.tick();
    for (SparseMatrix::InnerIterator pij(p_sparse, j); pij; ++pij) {
      const Index i = pij.row();
      if (i > j || pij.value() == 0.0) continue;
      for (RowMajorMatrix::InnerIterator ta(t_rows, i); ta; ++ta) {
        for (RowMajorMatrix::InnerIterator tb(t_rows, j); tb; ++tb) {
          const double v = pij.value() * ta.value() * tb.value();
          if (i == j) {
            // P_ii T_ia T_ib: each pair a, b once, (a, b) and (b, a) being one entry.
            if (ta.col() <= tb.col()) add(ta.col(), tb.col(), v);
          } else {
            // P_ij = P_ji: T_ia P_ij T_jb lands at (a, b) and its mirror at (b, a).
            add(ta.col(), tb.col(), ta.col() == tb.col() ? 2.0 * v : v);
          }
        }
      }
    }
  }
  SparseMatrix pw(nw, nw);
  pw.setFromTriplets(pw_entries.begin(), pw_entries.end());
  std::vector<Eigen::Triplet<double, Index>>().swap(pw_entries);
  const auto p_times = [&p_sparse](const Vector& v) -> Vector {
    return p_sparse.selfadjointView<Eigen::Upper>() * v;
  };
  const Vector cw = t.transpose() * (p_times(z0) + Eigen::Map<const Vector>(
                                                       q.data(), static_cast<Eigen::Index>(n)));

  const SparseMatrix a_eq = select_rows(at, keep_eq);
  const SparseMatrix g = select_rows(at, keep_in);
  Vector b_eq(a_eq.rows());
  Vector h_u(g.rows());
  const Vector rhs_u = rhs - at * m;
  for (std::size_t r = 0, ke = 0, ki = 0; r < rows; ++r) {
    if (keep_eq[r]) b_eq[static_cast<Eigen::Index>(ke++)] = rhs_u[static_cast<Eigen::Index>(r)];
    if (keep_in[r]) h_u[static_cast<Eigen::Index>(ki++)] = rhs_u[static_cast<Eigen::Index>(r)];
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
  const bool has_eq = a_eq.rows() > 0;
  const bool has_in = g.rows() > 0;
  solver.setup(pw, cw, has_eq ? piqp::optional<CMat>(a_eq) : nullopt,
               has_eq ? piqp::optional<CVec>(b_eq) : nullopt,
               has_in ? piqp::optional<CMat>(g) : nullopt, nullopt,
               has_in ? piqp::optional<CVec>(h_u) : nullopt,
               any_bound ? piqp::optional<CVec>(x_l) : nullopt,
               any_bound ? piqp::optional<CVec>(x_u) : nullopt);

  // PIQP's "solved" means small residuals and a small gap between its primal and dual
  // objectives; with a dual residual left over, the gap to the true optimum can still be
  // larger than the tolerance (each free variable adds its leftover gradient times its range).
  // When only finite bounds remain, the gap to the true optimum is bounded exactly: by
  // convexity, f* >= f(u) + min over the box of g'(v - u), g the gradient at u. PIQP's own
  // criteria then start a hundredfold below the requested tolerances (on long paths the
  // leftover residual otherwise typically misses the bound and the solve has to start over),
  // and while the bound misses the tolerances PIQP continues with tighter ones, twice at most
  // (the same set-up, a fresh start, at most 100 iterations each). An answer PIQP has reported
  // solved is kept if a tighter round fails.
  bool certify = !has_eq && !has_in && x_l.allFinite() && x_u.allFinite();
  const double cost_constant =
      0.5 * z0.dot(p_times(z0)) +
      z0.dot(Eigen::Map<const Vector>(q.data(), static_cast<Eigen::Index>(n)));
  const auto gap_met = [&](const Vector& u) {
    const Vector grad = Vector(pw.selfadjointView<Eigen::Upper>() * u) + cw;
    const double cost = cost_constant + cw.dot(u) + 0.5 * u.dot(grad - cw);
    double gap = 0.0;
    for (Index j = 0; j < nw; ++j) {
      gap += grad[j] * (u[j] - (grad[j] > 0.0 ? x_l[j] : x_u[j]));
    }
    const double tol_abs = settings.tol_gap_abs.value_or(1e-8);
    const double tol_rel = settings.tol_gap_rel.value_or(1e-8);
    // Relative to the smaller of the two objectives, as conic solvers do.
    return gap <= tol_abs || gap <= tol_rel * std::min(std::abs(cost), std::abs(cost - gap));
  };
  const auto tighten = [&s] {
    s.eps_abs *= 1e-2;
    s.eps_rel *= 1e-2;
    s.eps_duality_gap_abs *= 1e-2;
    s.eps_duality_gap_rel *= 1e-2;
  };
  const auto run = [&solver] {
    tg::check_interrupt();
    return status_from(solver.solve());
  };
  // Interior-point iterates lie inside their bounds up to rounding; they are clamped there.
  const auto clamped = [&] { return Vector(solver.result().x.cwiseMax(x_l).cwiseMin(x_u)); };

  const piqp::Settings<double> requested = s;
  if (certify) tighten();
  out.status = run();
  if (out.status != Status::Solved && certify) {
    // Should the tighter start fail, the requested criteria decide, as for any other problem.
    s = requested;
    certify = false;
    out.status = run();
  }
  Vector u;
  if (out.status == Status::Solved) {
    u = clamped();
    for (int round = 0; certify && round < 2 && !gap_met(u); ++round) {
      tighten();
      s.max_iter = std::min<piqp::isize>(s.max_iter, 100);
      if (run() != Status::Solved) break;
      u = clamped();
    }
  }
  if (out.status == Status::Solved) {
    const Vector z = z0 + t * u;
    out.z.assign(z.data(), z.data() + z.size());
  }
  return out;
}

}  // namespace tg::qp

// Elastic band smoothing: one convex quadratic program over the new point positions.
//
// Variables, in column order: x_0 .. x_{n-1}, y_0 .. y_{n-1}, and with orthogonal bounds one
// normal offset s_i per interior point i = 1 .. n-2. The cost is the sum of squared second
// differences of x and of y; the end points are held in place and every interior point may
// move within a square of half-side d around its input position, or along its normal by d*s_i
// with -1 <= s_i <= 1. Rows are handed to the solver in conic standard form: the equalities
// first, in the order they are stated, then the inequalities, each bound lower <= e <= upper
// giving its upper row (e's coefficients, upper - constant) before its lower row
// (negated coefficients, constant - lower).
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "path2d/record/path2d.hpp"
#include "path2d/smoothing/qp_solver.hpp"
#include "util/error.hpp"
#include "util/interrupt.hpp"

namespace tg {
namespace {

// Constraint rows collected in order, then compressed by column.
class RowBuilder {
 public:
  // Row "sum coefficient * z[var] + constant = 0".
  struct Term {
    std::size_t var;
    double coefficient;
  };

  void equality(std::initializer_list<Term> terms, double constant) { add(terms, 1.0, -constant); }
  // Row of "e <= upper" where e = sum of terms + constant.
  void upper_bound(std::initializer_list<Term> terms, double constant, double upper) {
    add(terms, 1.0, upper - constant);
  }
  // Row of "lower <= e".
  void lower_bound(std::initializer_list<Term> terms, double constant, double lower) {
    add(terms, -1.0, constant - lower);
  }

  // Appends the rows of `below` after these.
  void append(RowBuilder&& below) {
    const std::size_t offset = b_.size();
    entries_.reserve(entries_.size() + below.entries_.size());
    for (Entry e : below.entries_) {
      e.row += offset;
      entries_.push_back(e);
    }
    b_.insert(b_.end(), below.b_.begin(), below.b_.end());
    below = RowBuilder();
  }

  std::size_t rows() const { return b_.size(); }
  const std::vector<double>& b() const { return b_; }

  qp::CscMatrix to_csc(std::size_t cols) const {
    qp::CscMatrix m;
    m.rows = b_.size();
    m.cols = cols;
    m.col_ptr.assign(cols + 1, 0);
    for (const Entry& e : entries_) ++m.col_ptr[e.col + 1];
    for (std::size_t j = 0; j < cols; ++j) m.col_ptr[j + 1] += m.col_ptr[j];
    m.row_idx.resize(entries_.size());
    m.values.resize(entries_.size());
    std::vector<std::int64_t> next(m.col_ptr.begin(), m.col_ptr.end() - 1);
    // Entries were appended row by row, so rows come out ascending within each column.
    for (const Entry& e : entries_) {
      const auto k = static_cast<std::size_t>(next[e.col]++);
      m.row_idx[k] = static_cast<std::int64_t>(e.row);
      m.values[k] = e.value;
    }
    return m;
  }

 private:
  struct Entry {
    std::size_t row;
    std::size_t col;
    double value;
  };

  void add(std::initializer_list<Term> terms, double sign, double rhs) {
    const std::size_t row = b_.size();
    for (const Term& t : terms) entries_.push_back({row, t.var, sign * t.coefficient});
    b_.push_back(rhs);
  }

  std::vector<Entry> entries_;
  std::vector<double> b_;
};

// Upper triangle of 2 D'D for each coordinate block (D the second-difference operator on n
// values), with empty columns for the remaining `extra` variables.
qp::CscMatrix second_difference_hessian(std::size_t n, std::size_t extra) {
  static constexpr double w[3] = {1.0, -2.0, 1.0};
  qp::CscMatrix p;
  p.rows = p.cols = 2 * n + extra;
  p.col_ptr.reserve(p.cols + 1);
  p.col_ptr.push_back(0);
  for (std::size_t block = 0; block < 2; ++block) {
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t i = j >= 2 ? j - 2 : 0; i <= j; ++i) {
        // (D'D)_ij = sum over difference rows k touching both i and j.
        double sum = 0.0;
        for (std::size_t k = j >= 2 ? j - 2 : 0; k <= i && k + 2 < n; ++k) {
          sum += w[i - k] * w[j - k];
        }
        if (sum != 0.0) {
          p.row_idx.push_back(static_cast<std::int64_t>(block * n + i));
          p.values.push_back(2.0 * sum);
        }
      }
      p.col_ptr.push_back(static_cast<std::int64_t>(p.row_idx.size()));
    }
  }
  for (std::size_t j = 0; j < extra; ++j) {
    p.col_ptr.push_back(static_cast<std::int64_t>(p.row_idx.size()));
  }
  return p;
}

}  // namespace

std::optional<Path2D> Path2D::smoothed_path_elastic_band(double max_deviation,
                                                         ElasticBandMethod method,
                                                         qp::Status* status) const {
  const Values& theta = orientation();
  const double d = max_deviation;
  const std::size_t n = size();
  const std::size_t interior = n >= 3 ? n - 2 : 0;
  const bool orthogonal = method != ElasticBandMethod::SquareBounds;
  const std::size_t offsets = orthogonal ? interior : 0;
  const std::size_t num_vars = 2 * n + offsets;
  const auto xv = [](std::size_t i) { return i; };
  const auto yv = [n](std::size_t i) { return n + i; };
  const auto sv = [n](std::size_t i) { return 2 * n + (i - 1); };

  // The program is posed in coordinates relative to the first point. The cost only sees
  // differences and every bound moves with its point, so this is the same problem; but with
  // geo-referenced coordinates (10^5 .. 10^7) the solver's objective and duality gap would
  // otherwise drown in cancellation noise and it could not confirm convergence.
  const Values& xs = x();
  const Values& ys = y();
  const double ox = at(xs, 0);
  const double oy = at(ys, 0);
  const auto px = [&](std::size_t i) { return xs[i] - ox; };
  const auto py = [&](std::size_t i) { return ys[i] - oy; };

  // Endpoints: x_0, y_0, x_{n-1}, y_{n-1} equal to their input values.
  RowBuilder eq;
  eq.equality({{xv(0), 1.0}}, -px(0));
  eq.equality({{yv(0), 1.0}}, -py(0));
  eq.equality({{xv(n - 1), 1.0}}, -px(n - 1));
  eq.equality({{yv(n - 1), 1.0}}, -py(n - 1));

  RowBuilder ineq;
  InterruptPoll poll;
  if (!orthogonal) {
    for (std::size_t i = 1; i + 1 < n; ++i) {
      poll.tick();
      // -d <= x_i - px_i <= d, then the same for y.
      ineq.upper_bound({{xv(i), 1.0}}, -px(i), d);
      ineq.lower_bound({{xv(i), 1.0}}, -px(i), -d);
      ineq.upper_bound({{yv(i), 1.0}}, -py(i), d);
      ineq.lower_bound({{yv(i), 1.0}}, -py(i), -d);
    }
  } else {
    for (std::size_t i = 1; i + 1 < n; ++i) {
      poll.tick();
      const double sin_t = std::sin(theta[i]);
      const double cos_t = std::cos(theta[i]);
      const double ax = d * sin_t;
      const double ay = (-d) * cos_t;
      // px_i + ax_i s_i - x_i = 0; py_i + ay_i s_i - y_i = 0; s_i - 1 <= 0; -1 - s_i <= 0.
      eq.equality({{xv(i), -1.0}, {sv(i), ax}}, px(i));
      eq.equality({{yv(i), -1.0}, {sv(i), ay}}, py(i));
      ineq.upper_bound({{sv(i), 1.0}}, -1.0, 0.0);
      ineq.upper_bound({{sv(i), -1.0}}, -1.0, 0.0);
    }
  }

  // Equality rows first, then the inequality rows.
  const std::size_t num_eq = eq.rows();
  const std::size_t num_ineq = ineq.rows();
  eq.append(std::move(ineq));
  const qp::CscMatrix a = eq.to_csc(num_vars);

  qp::Settings settings;
  settings.verbose = false;
  settings.max_iter = 1000;
  settings.tol_gap_abs = 1e-4;
  settings.tol_gap_rel = 1e-4;
  settings.tol_feas = 1e-4;
  settings.iterative_refinement_reltol = 1e-4;
  settings.iterative_refinement_abstol = 1e-4;

  const qp::Solution solution =
      qp::solve(second_difference_hessian(n, offsets), std::vector<double>(num_vars, 0.0), a,
                eq.b(), num_eq, num_ineq, settings);
  if (status) *status = solution.status;
  if (solution.status != qp::Status::Solved) return std::nullopt;

  Points result(n);
  for (std::size_t i = 0; i < n; ++i) result[i] = {solution.z[xv(i)] + ox, solution.z[yv(i)] + oy};
  return from_points(std::move(result));
}

}  // namespace tg

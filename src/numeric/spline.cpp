#include "numeric/spline.hpp"

#include <algorithm>
#include <cmath>

#include "numeric/catmull_rom.hpp"
#include "runtime/error.hpp"
#include "runtime/interrupt.hpp"

namespace tg {

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

// Ascending, NaN after every number: a strict weak order, so stable sorting and binary search
// are well defined whatever the parameters.
inline bool before(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

inline bool reaches(double t, double p) { return t <= p; }  // false for a NaN t

// Largest i < n with t(i) <= p, or npos. Keys are in key order, so `reaches` holds for a prefix.
template <class T>
std::size_t search(std::size_t n, T t, double p) {
  std::size_t lo = 0, hi = n;  // first index where reaches is false lies in [lo, hi]
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (reaches(t(mid), p))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo == 0 ? npos : lo - 1;
}

// As `search`, starting from `hint`, an earlier answer: gallops forward when p lies at or
// beyond key `hint`, so ascending positions cost amortised constant time each.
template <class T>
std::size_t search_from(std::size_t n, T t, double p, std::size_t hint) {
  if (hint == npos || !reaches(t(hint), p)) {
    const std::size_t end = hint == npos ? n : hint;  // keys from `hint` on lie beyond p
    return search(end, t, p);
  }
  std::size_t i = hint;  // t(i) <= p
  std::size_t step = 1;
  std::size_t probe = i + 1;
  while (probe < n && reaches(t(probe), p)) {
    i = probe;
    probe = i + step;
    step *= 2;
  }
  const std::size_t end = std::min(probe, n);  // keys from `end` on lie beyond p
  const std::size_t base = i + 1;
  const std::size_t k = search(
      end - base, [&t, base](std::size_t j) { return t(base + j); }, p);
  return k == npos ? i : base + k;
}

inline bool has_segment(SplineKind kind, std::size_t i, std::size_t n) {
  if (i == npos || i + 1 >= n) return false;
  return kind == SplineKind::Linear || (i >= 1 && i + 3 <= n);
}

// The two keys added behind t_last: t_last + 0.01 and t_last + 0.02, each moved up to the next
// representable number where the addition is lost to rounding (t_last of 2^46 and more), so that
// the last segment keeps a length and t_last itself still evaluates to the last value. Ordinary
// parameters are not affected.
struct TrailingKeys {
  double after1, after2;
  explicit TrailingKeys(double t_last) {
    after1 = t_last + 0.01;
    if (after1 <= t_last) after1 = std::nextafter(t_last, HUGE_VAL);
    after2 = t_last + 0.02;
    if (after2 <= after1) after2 = std::nextafter(after1, HUGE_VAL);
  }
};

inline void require_number(double p) {
  if (std::isnan(p)) fail(missing_value_message);
}

// Keys (-1, v_0), (t_0, v_0) ... (t_(n-1), v_(n-1)), (t_last + 0.01, v_last),
// (t_last + 0.02, v_last), read from t and the value sequences in place: key j is t[j - 1].
struct InPlaceKeys {
  struct Sequence {
    const double* data;
    double first;
    double last;
  };
  const double* t;
  std::size_t n;
  double after1, after2;

  std::size_t size() const { return n + 3; }
  double key(std::size_t j) const {
    if (j - 1 < n) return t[j - 1];
    return j == 0 ? -1.0 : j == n + 1 ? after1 : after2;
  }
  double value(const Sequence& s, std::size_t j) const {
    if (j - 1 < n) return s.data[j - 1];
    return j == 0 ? s.first : s.last;
  }
  Sequence sequence(std::span<const double> v) const { return {v.data(), v.front(), v.back()}; }
};

// The largest index from r on whose key t[.] is at most p, for keys t of n keys in key order
// with t[r] <= p < t[n - 1]. Positions mostly advance by fewer than three keys: the next two keys
// at or before p are counted without branching (t[r + 2] <= p implies t[r + 1] <= p).
inline std::size_t advance(const double* t, std::size_t n, std::size_t r, double p) {
  if (r + 2 < n) {
    r += static_cast<std::size_t>(t[r + 1] <= p) + static_cast<std::size_t>(t[r + 2] <= p);
  }
  while (t[r + 1] <= p) ++r;
  return r;
}

// Positions per call of linear_block.
constexpr std::size_t kBlock = 512;

// Linear interpolation of the sequences `v` over t (n keys) at the interior grid positions
// j0 .. j1-1, all of them in [t[0], t[n-1]), passed to emit(j, values): the loop of `run` for
// the common case, without its per-position tests (a grid end, a position outside the keys, the
// interpolation kind). `r` is the segment of an earlier position (or npos) on entry, the last
// position's on return.
template <std::size_t K, class Emit>
void linear_block(const double* t, std::size_t n, const std::array<const double*, K>& v,
                  const LinspaceGrid& grid, std::size_t j0, std::size_t j1, std::size_t& r,
                  Emit& emit) {
  r = search_from(
      n, [t](std::size_t q) { return t[q]; }, grid.interior(j0), r);
  std::array<double, K> out;
  for (std::size_t j = j0; j < j1; ++j) {
    const double p = grid.interior(j);
    r = advance(t, n, r, p);
    const double u = (p - t[r]) / (t[r + 1] - t[r]);
    for (std::size_t k = 0; k < K; ++k) out[k] = linear_value(u, v[k][r], v[k][r + 1]);
    emit(j, out);
  }
}

}  // namespace

SplineSampler::SplineSampler(std::span<const double> t, SplineKind kind) : t_(t), kind_(kind) {
  if (t.empty()) fail(missing_value_message);
  // The added keys go first and last (t_last + 0.01 and + 0.02 never lie before t_last), so
  // that the keys can be read in place; that needs t in key order. Only the ends are checked
  // here: the path lengths the sampler is made from are in key order as they are computed, and
  // checking every key would read all of them once more per resampling (a tenth of its time).
  // Keys out of order would give meaningless values, never a read outside the keys.
  if (!before(-1.0, t[0]) || before(t.back(), t[0])) fail("spline parameters out of key order");
}

template <std::size_t K, class Emit>
void SplineSampler::run(const std::array<std::span<const double>, K>& values,
                        const LinspaceGrid& positions, double fallback, Emit emit) const {
  for (const auto& values_k : values) {
    if (values_k.size() < t_.size()) fail("spline values shorter than its parameters");
  }
  const TrailingKeys after(t_.back());
  const InPlaceKeys keys{t_.data(), t_.size(), after.after1, after.after2};
  std::array<InPlaceKeys::Sequence, K> v;
  for (std::size_t k = 0; k < K; ++k) v[k] = keys.sequence(values[k]);
  const std::size_t n = keys.size();
  const auto key = [&keys](std::size_t j) { return keys.key(j); };
  std::size_t hint = npos;
  std::array<double, K> out;
  // Inside [lo, hi) every key the segment needs is one of t (no added key), so the segment is
  // found by walking t itself. NaN positions fail both comparisons.
  const bool linear = kind_ == SplineKind::Linear;
  const double lo = linear ? keys.t[0] : keys.n >= 2 ? keys.t[1] : 0.0;
  const double hi = linear ? keys.t[keys.n - 1] : keys.n >= 2 ? keys.t[keys.n - 2] : 0.0;
  const std::size_t count = positions.size();
  // Linear interpolation at whole blocks of interior grid positions inside [lo, hi) goes by
  // linear_block; everything else (the grid's ends, positions outside [lo, hi), Catmull-Rom)
  // position by position below. Both find the same segments.
  std::array<const double*, K> data;
  for (std::size_t k = 0; k < K; ++k) data[k] = v[k].data;
  const std::size_t interior_end = positions.interior_end();
  const bool ascending = positions.step() >= 0.0;
  InterruptPoll poll;
  for (std::size_t begin = 0; begin < count; begin += kBlock) {
    const std::size_t end = std::min(count, begin + kBlock);
    poll.tick(static_cast<std::uint32_t>(end - begin));
    if (linear && ascending && begin >= 1 && end <= interior_end &&
        positions.interior(begin) >= lo && positions.interior(end - 1) < hi) {
      std::size_t r = hint != npos && hint - 1 < keys.n ? hint - 1 : npos;
      linear_block(keys.t, keys.n, data, positions, begin, end, r, emit);
      hint = r + 1;
      continue;
    }
    for (std::size_t j = begin; j < end; ++j) {
      const double p = positions[j];
      if (p >= lo && p < hi) {
        // Key i is t[i - 1]; the largest r with t[r] <= p exists and t[r + 1] > p.
        const double* t = keys.t;
        std::size_t r;
        if (hint != npos && hint - 1 < keys.n && t[hint - 1] <= p) {
          r = advance(t, keys.n, hint - 1, p);
        } else {
          r = search(
              keys.n, [t](std::size_t q) { return t[q]; }, p);
        }
        hint = r + 1;
        const double u = (p - t[r]) / (t[r + 1] - t[r]);
        if (kind_ == SplineKind::Linear) {
          for (std::size_t k = 0; k < K; ++k)
            out[k] = linear_value(u, v[k].data[r], v[k].data[r + 1]);
        } else {
          // Keys in order put r in [1, n - 3] (t[1] <= p < t[n - 2]).
          if (r == 0 || r + 2 >= keys.n) fail("spline parameters out of key order");
          const Hermite h(u);
          for (std::size_t k = 0; k < K; ++k) {
            const double* d = v[k].data;
            out[k] = catmull_rom_value(h, t[r - 1], t[r], t[r + 1], t[r + 2], d[r - 1], d[r],
                                       d[r + 1], d[r + 2]);
          }
        }
        emit(j, out);
        continue;
      }
      require_number(p);
      const std::size_t i = search_from(n, key, p, hint);
      hint = i;
      if (!has_segment(kind_, i, n)) {
        out.fill(fallback);
      } else {
        const double t0 = keys.key(i);
        const double t1 = keys.key(i + 1);
        const double u = (p - t0) / (t1 - t0);
        if (kind_ == SplineKind::Linear) {
          for (std::size_t k = 0; k < K; ++k) {
            out[k] = linear_value(u, keys.value(v[k], i), keys.value(v[k], i + 1));
          }
        } else {
          const double tp = keys.key(i - 1);
          const double t2 = keys.key(i + 2);
          const Hermite h(u);
          for (std::size_t k = 0; k < K; ++k) {
            out[k] =
                catmull_rom_value(h, tp, t0, t1, t2, keys.value(v[k], i - 1), keys.value(v[k], i),
                                  keys.value(v[k], i + 1), keys.value(v[k], i + 2));
          }
        }
      }
      emit(j, out);
    }
  }
}

BulkVector<double> SplineSampler::sample(std::span<const double> values,
                                         const LinspaceGrid& positions, double fallback) const {
  BulkVector<double> out = uninitialized<double>(positions.size());
  run<1>({values}, positions, fallback,
         [&out](std::size_t j, const std::array<double, 1>& v) { out[j] = v[0]; });
  return out;
}

BulkVector<std::array<double, 2>> SplineSampler::sample_pairs(std::span<const double> first,
                                                              std::span<const double> second,
                                                              const LinspaceGrid& positions,
                                                              double fallback) const {
  BulkVector<std::array<double, 2>> out = uninitialized<std::array<double, 2>>(positions.size());
  run<2>({first, second}, positions, fallback,
         [&out](std::size_t j, const std::array<double, 2>& v) { out[j] = v; });
  return out;
}

}  // namespace tg

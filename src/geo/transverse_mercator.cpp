#include "geo/transverse_mercator.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "runtime/interrupt.hpp"

namespace tg::geo {

namespace {

constexpr double kRadians = std::numbers::pi / 180.0;
constexpr double kDegrees = 180.0 / std::numbers::pi;

// atanh(x) for |x| <= 0.09 by its Taylor series to x^13, in Estrin's scheme (a short chain of
// dependent operations). Its next term is below 2e-16 of the value, below 1e-19 for |x| <= 0.05;
// for x = e sin(phi) (e the eccentricity) that is enough, the value being a correction of
// about 0.7 % wherever it is used.
double atanh_small(double x) noexcept {
  const double x2 = x * x;
  const double x4 = x2 * x2;
  const double x8 = x4 * x4;
  const double low = (1.0 + x2 * (1.0 / 3.0)) + x4 * (1.0 / 5.0 + x2 * (1.0 / 7.0));
  const double high = (1.0 / 9.0 + x2 * (1.0 / 11.0)) + x4 * (1.0 / 13.0);
  return x * (low + x8 * high);
}

// sinh and cosh of |x| <= 0.01 by their Taylor series (next terms below 1e-20 of the values).
double sinh_small(double x) noexcept {
  const double x2 = x * x;
  return x * (1.0 + x2 * (1.0 / 6.0 + x2 * (1.0 / 120.0 + x2 * (1.0 / 5040.0))));
}
double cosh_small(double x) noexcept {
  const double x2 = x * x;
  return 1.0 + x2 * (0.5 + x2 * (1.0 / 24.0 + x2 * (1.0 / 720.0)));
}

// Below this, sinh, cosh and atanh come from Taylor polynomials exact to rounding (the next terms
// are below 1e-19 of the values): the imaginary parts of zeta and zeta' stay below it within
// 300 km of the central meridian.
constexpr double kSmallArgument = 0.05;

// sinh and cosh of x, from one call of the C library at most (expm1 keeps the digits of a small
// x).
void sinh_cosh(double x, double& sh, double& ch) noexcept {
  if (std::abs(x) <= kSmallArgument) {
    const double x2 = x * x;
    const double x4 = x2 * x2;
    sh = x * ((1.0 + x2 * (1.0 / 6.0)) +
              x4 * ((1.0 / 120.0 + x2 * (1.0 / 5040.0)) + x4 * (1.0 / 362880.0)));
    ch = (1.0 + x2 * 0.5) + x4 * ((1.0 / 24.0 + x2 * (1.0 / 720.0)) + x4 * (1.0 / 40320.0));
    return;
  }
  const double em = std::expm1(x);
  const double ex = em + 1.0;
  const double inv = 1.0 / ex;
  sh = 0.5 * (em + em * inv);
  ch = 0.5 * (ex + inv);
}

double atanh_any(double x) noexcept {
  return std::abs(x) <= kSmallArgument ? atanh_small(x) : std::atanh(x);
}

struct Complex {
  double re;
  double im;
};

// The sine, cosine, sinh and cosh of the real and imaginary parts of a complex number.
struct Trig {
  double s, c, sh, ch;
};

// Clenshaw's recurrence for sum_j k_j sin(2 j z) over the three coefficients k, with
// cos(2z) and sin(2z) given: b_j = k_j + 2 cos(2z) b_(j+1) - b_(j+2), sum = b_1 sin(2z). With
// `derivative`, also sum_j 2 j k_j cos(2 j z) by the same recurrence on the cosine series:
// d_1 cos(2z) - d_2.
struct SeriesValue {
  Complex value;
  Complex derivative;
};
template <bool Derivative>
SeriesValue sine_series(const double (&k)[3], Complex cos2, Complex sin2) noexcept {
  const double pr = 2.0 * cos2.re;
  const double pi = 2.0 * cos2.im;
  Complex b1{0.0, 0.0}, b2{0.0, 0.0}, d1{0.0, 0.0}, d2{0.0, 0.0};
  for (int j = 3; j >= 1; --j) {
    const Complex b{k[j - 1] + (pr * b1.re - pi * b1.im) - b2.re,
                    (pr * b1.im + pi * b1.re) - b2.im};
    b2 = b1;
    b1 = b;
    if constexpr (Derivative) {
      const double kj = 2.0 * j * k[j - 1];
      const Complex d{kj + (pr * d1.re - pi * d1.im) - d2.re, (pr * d1.im + pi * d1.re) - d2.im};
      d2 = d1;
      d1 = d;
    }
  }
  SeriesValue out{};
  out.value = {b1.re * sin2.re - b1.im * sin2.im, b1.re * sin2.im + b1.im * sin2.re};
  if constexpr (Derivative) {
    out.derivative = {(d1.re * cos2.re - d1.im * cos2.im) - d2.re,
                      (d1.re * cos2.im + d1.im * cos2.re) - d2.im};
  }
  return out;
}

// cos(2z) and sin(2z) for z = xi + i eta, from the sine and cosine of xi and the sinh and cosh of
// eta: cos(2z) = cos 2xi cosh 2eta - i sin 2xi sinh 2eta, sin(2z) = sin 2xi cosh 2eta + i cos 2xi
// sinh 2eta.
void double_angle(const Trig& t, Complex& cos2, Complex& sin2) noexcept {
  const double s2 = 2.0 * t.s * t.c;
  const double c2 = (t.c - t.s) * (t.c + t.s);
  const double sh2 = 2.0 * t.sh * t.ch;
  const double ch2 = 1.0 + 2.0 * t.sh * t.sh;
  cos2 = {c2 * ch2, -s2 * sh2};
  sin2 = {s2 * ch2, c2 * sh2};
}

Trig trig_of(Complex z) noexcept {
  Trig t{std::sin(z.re), std::cos(z.re), 0.0, 0.0};
  sinh_cosh(z.im, t.sh, t.ch);
  return t;
}

// The functions of z - d from those of z, for a small d (the series' corrections): the sine,
// cosine, sinh and cosh of the parts of d by Taylor polynomials, exact to rounding for parts up
// to kSmallShift (the next terms are below 1e-20); larger shifts are computed afresh.
constexpr double kSmallShift = 4e-3;
Trig shifted(const Trig& t, Complex z, Complex d) noexcept {
  if (!(std::abs(d.re) <= kSmallShift && std::abs(d.im) <= kSmallShift))
    return trig_of({z.re - d.re, z.im - d.im});
  const double a2 = d.re * d.re;
  const double b2 = d.im * d.im;
  const double s = d.re * (1.0 - a2 * (1.0 / 6.0 - a2 * (1.0 / 120.0)));
  const double c = 1.0 - a2 * (0.5 - a2 * (1.0 / 24.0 - a2 * (1.0 / 720.0)));
  const double sh = d.im * (1.0 + b2 * (1.0 / 6.0 + b2 * (1.0 / 120.0)));
  const double ch = 1.0 + b2 * (0.5 + b2 * (1.0 / 24.0 + b2 * (1.0 / 720.0)));
  return {t.s * c - t.c * s, t.c * c + t.s * s, t.sh * ch - t.ch * sh, t.ch * ch - t.sh * sh};
}

}  // namespace

double wrap180(double degrees) noexcept {
  // Python's float modulo: fmod, moved to the sign of the divisor; a zero is +0.
  double r = std::fmod(degrees + 180.0, 360.0);
  if (r != 0.0) {
    if (r < 0.0) r += 360.0;
  } else {
    r = 0.0;
  }
  return r - 180.0;
}

TransverseMercator::TransverseMercator(double a, double f) noexcept {
  const double n = f / (2.0 - f);  // third flattening
  const double n2 = std::pow(n, 2.0);
  const double n3 = std::pow(n, 3.0);
  e_ = 2.0 * std::sqrt(n) / (1.0 + n);
  e2m_ = 1.0 - e_ * e_;
  // The rectifying radius: the meridian arc is a_ times the rectifying latitude.
  a_ = a / (1.0 + n) * (1.0 + n2 / 4.0 + std::pow(n, 4.0) / 64.0);
  inv_a_ = 1.0 / a_;
  // Krüger's coefficients: from the conformal sphere to the ellipsoid's projection (alpha) and
  // back (beta).
  alpha_[0] = n / 2.0 - 2.0 * n2 / 3.0 + 5.0 * n3 / 16.0;
  alpha_[1] = 13.0 * n2 / 48.0 - 3.0 * n3 / 5.0;
  alpha_[2] = 61.0 * n3 / 240.0;
  beta_[0] = n / 2.0 - 2.0 * n2 / 3.0 + 37.0 * n3 / 96.0;
  beta_[1] = n2 / 48.0 + n3 / 15.0;
  beta_[2] = 17.0 * n3 / 480.0;
}

TransverseMercator::ForwardTrig TransverseMercator::forward_trig(double dlon, double lat) noexcept {
  const double phi = lat * kRadians;
  const double lam = dlon * kRadians;
  // cos phi > 0 also at ±90 degrees (pi / 2 is rounded down).
  return {std::sin(phi), std::cos(phi), std::sin(lam), std::cos(lam)};
}

TransverseMercator::ForwardSphere TransverseMercator::forward_sphere(
    const ForwardTrig& f) const noexcept {
  // tan(chi), chi the conformal latitude: sinh(atanh(sin phi) - b) with b = e atanh(e sin phi),
  // and sinh(atanh(sin phi)) = tan phi, cosh(atanh(sin phi)) = sec phi.
  const double b = e_ * atanh_small(e_ * f.sin_phi);
  const double t = (f.sin_phi * cosh_small(b) - sinh_small(b)) / f.cos_phi;
  // The conformal sphere's transverse Mercator: zeta' = xi' + i eta', xi' = atan2(t, cos lam),
  // eta' = atanh(q), q = sin lam / sqrt(1 + t^2). With r^2 = t^2 + cos^2 lam: sin xi' = t / r,
  // cos xi' = cos lam / r, sinh eta' = sin lam / r, cosh eta' = sqrt(1 + t^2) / r.
  const double sec = std::sqrt(1.0 + t * t);
  const double inv_r = 1.0 / std::sqrt(t * t + f.cos_lam * f.cos_lam);
  Complex cos2, sin2;
  double_angle({t * inv_r, f.cos_lam * inv_r, f.sin_lam * inv_r, sec * inv_r}, cos2, sin2);
  const Complex sum = sine_series<false>(alpha_, cos2, sin2).value;
  return {t, f.cos_lam, f.sin_lam / sec, sum.re, sum.im};
}

Point TransverseMercator::forward_end(const ForwardSphere& f) const noexcept {
  return {a_ * (atanh_any(f.q) + f.sum_im), a_ * (std::atan2(f.t, f.cos_lam) + f.sum_re)};
}

Point TransverseMercator::forward(double dlon, double lat) const noexcept {
  return forward_end(forward_sphere(forward_trig(dlon, lat)));
}

TransverseMercator::InverseTrig TransverseMercator::inverse_trig(double x,
                                                                 double y) const noexcept {
  const Complex zeta{y * inv_a_, x * inv_a_};
  const Trig t = trig_of(zeta);
  return {zeta.re, zeta.im, t.s, t.c, t.sh, t.ch};
}

TransverseMercator::InverseSphere TransverseMercator::inverse_sphere(
    const InverseTrig& z) const noexcept {
  const Complex zeta{z.re, z.im};
  const Trig t{z.s, z.c, z.sh, z.ch};
  Complex cos2, sin2;
  double_angle(t, cos2, sin2);
  const Complex back = sine_series<false>(beta_, cos2, sin2).value;
  const Complex zp0{zeta.re - back.re, zeta.im - back.im};
  // One Newton step on zeta' + sum alpha_j sin(2 j zeta') = zeta.
  const Trig t0 = shifted(t, zeta, back);
  double_angle(t0, cos2, sin2);
  const SeriesValue fit = sine_series<true>(alpha_, cos2, sin2);
  const Complex miss{zp0.re + fit.value.re - zeta.re, zp0.im + fit.value.im - zeta.im};
  const Complex slope{1.0 + fit.derivative.re, fit.derivative.im};
  const double inv_slope2 = 1.0 / (slope.re * slope.re + slope.im * slope.im);
  const Complex step{(miss.re * slope.re + miss.im * slope.im) * inv_slope2,
                     (miss.im * slope.re - miss.re * slope.im) * inv_slope2};
  const Trig t1 = shifted(t0, zp0, step);
  // tan of the conformal latitude, then the geodetic latitude: Newton's method on
  // tan(chi) = tau cosh(b) - sinh(b) sqrt(1 + tau^2), b = e atanh(e tau / sqrt(1 + tau^2)),
  // tau = tan(phi), whose derivative is (1 - e^2) sqrt(1 + v^2) sqrt(1 + tau^2) /
  // (1 + (1 - e^2) tau^2) with v the value, taken as tan chi, its value at the solution. Two
  // steps from tau = tan(chi) / (1 - e^2) reach rounding: the first starts about 5e-5 of tau
  // away (and so does v), leaves about 1e-8, the second rounding.
  const double tau_p = t1.s / std::sqrt(t1.sh * t1.sh + t1.c * t1.c);
  const double sec_chi = std::sqrt(1.0 + tau_p * tau_p);
  double tau = tau_p / e2m_;
  for (int k = 0; k < 2; ++k) {
    const double root = std::sqrt(1.0 + tau * tau);
    const double b = e_ * atanh_small(e_ * tau / root);
    const double value = tau * cosh_small(b) - sinh_small(b) * root;
    tau = tau - (value - tau_p) * (1.0 + e2m_ * tau * tau) / (e2m_ * sec_chi * root);
  }
  return {t1.sh, t1.c, tau};
}

Point TransverseMercator::inverse_end(const InverseSphere& s) noexcept {
  return {std::atan2(s.sh, s.c) * kDegrees, std::atan(s.tau) * kDegrees};
}

Point TransverseMercator::inverse(double x, double y) const noexcept {
  return inverse_end(inverse_sphere(inverse_trig(x, y)));
}

namespace {
constexpr std::size_t kBlock = 64;
}  // namespace

void TransverseMercator::forward(std::span<const double> dlon, std::span<const double> lat,
                                 std::span<Point> out) const noexcept {
  ForwardTrig trig[kBlock];
  ForwardSphere sphere[kBlock];
  for (std::size_t first = 0; first < lat.size(); first += kBlock) {
    const std::size_t n = std::min(kBlock, lat.size() - first);
    for (std::size_t k = 0; k < n; ++k) trig[k] = forward_trig(dlon[first + k], lat[first + k]);
    for (std::size_t k = 0; k < n; ++k) sphere[k] = forward_sphere(trig[k]);
    for (std::size_t k = 0; k < n; ++k) out[first + k] = forward_end(sphere[k]);
  }
}

void TransverseMercator::inverse(std::span<const Point> xy, std::span<Point> out) const noexcept {
  InverseTrig trig[kBlock];
  InverseSphere sphere[kBlock];
  for (std::size_t first = 0; first < xy.size(); first += kBlock) {
    const std::size_t n = std::min(kBlock, xy.size() - first);
    for (std::size_t k = 0; k < n; ++k) trig[k] = inverse_trig(xy[first + k][0], xy[first + k][1]);
    for (std::size_t k = 0; k < n; ++k) sphere[k] = inverse_sphere(trig[k]);
    for (std::size_t k = 0; k < n; ++k) out[first + k] = inverse_end(sphere[k]);
  }
}

std::optional<std::size_t> to_local(const TransverseMercator& tm, LocalOrigin origin,
                                    std::span<const double> lon, std::span<const double> lat,
                                    std::span<Point> out) {
  InterruptPoll poll;
  double dlon[kBlock];
  for (std::size_t first = 0; first < lat.size(); first += kBlock) {
    poll.tick(kBlock);
    const std::size_t n = std::min(kBlock, lat.size() - first);
    for (std::size_t k = 0; k < n; ++k) {
      if (std::abs(lat[first + k]) > 90.0) return first + k;
      dlon[k] = wrap180(lon[first + k] - origin.lon0);
    }
    const std::span<Point> block = out.subspan(first, n);
    tm.forward({dlon, n}, lat.subspan(first, n), block);
    for (Point& p : block) p[1] -= origin.y0;
  }
  return std::nullopt;
}

void to_lonlat(const TransverseMercator& tm, LocalOrigin origin, std::span<const Point> xy,
               std::span<Point> out) {
  InterruptPoll poll;
  Point shifted[kBlock];
  for (std::size_t first = 0; first < xy.size(); first += kBlock) {
    poll.tick(kBlock);
    const std::size_t n = std::min(kBlock, xy.size() - first);
    for (std::size_t k = 0; k < n; ++k)
      shifted[k] = {xy[first + k][0], xy[first + k][1] + origin.y0};
    const std::span<Point> block = out.subspan(first, n);
    tm.inverse({shifted, n}, block);
    for (Point& p : block) p[0] = wrap180(p[0] + origin.lon0);
  }
}

std::optional<std::size_t> first_latitude_beyond_90(std::span<const double> lat) {
  for (std::size_t i = 0; i < lat.size(); ++i)
    if (std::abs(lat[i]) > 90.0) return i;
  return std::nullopt;
}

std::optional<Point> lonlat_centre(std::span<const double> lon, std::span<const double> lat) {
  std::optional<double> first;
  double lo = 0.0, hi = 0.0, lat_lo = 0.0, lat_hi = 0.0;
  InterruptPoll poll;
  for (std::size_t i = 0; i < lon.size(); ++i) {
    poll.tick();
    if (!std::isfinite(lon[i]) || !std::isfinite(lat[i])) continue;
    if (!first) {
      first = lon[i];
      lo = hi = *first + wrap180(lon[i] - *first);
      lat_lo = lat_hi = lat[i];
      continue;
    }
    const double unwrapped = *first + wrap180(lon[i] - *first);
    lo = std::min(lo, unwrapped);
    hi = std::max(hi, unwrapped);
    lat_lo = std::min(lat_lo, lat[i]);
    lat_hi = std::max(lat_hi, lat[i]);
  }
  if (!first) return std::nullopt;
  return Point{wrap180((lo + hi) / 2.0), (lat_lo + lat_hi) / 2.0};
}

}  // namespace tg::geo

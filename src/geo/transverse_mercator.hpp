// The transverse Mercator projection of an ellipsoid (Krüger's series in the third flattening n,
// to n^3), between longitude/latitude in degrees and metres in a local frame.
//
// The way there: the geodetic latitude becomes the conformal one (closed form), the conformal
// sphere is projected exactly (xi' = atan2(tan chi, cos lambda), eta' = atanh(sin lambda /
// sec chi)), and the series zeta = zeta' + sum alpha_j sin(2 j zeta') takes zeta' = xi' + i eta'
// to the ellipsoid's projection, times the rectifying radius. The way back: the beta series gives
// zeta' to about 1e-11, one Newton step on the alpha series makes it agree with the way there to
// rounding, and two Newton steps solve for the geodetic latitude.
//
// The trigonometric and hyperbolic functions of 2 zeta' that the series needs are found from
// those of zeta' by double-angle formulas, and the small corrections (the series themselves, the
// conformal latitude's eccentricity term) by short Taylor polynomials, so that a point costs a
// few calls of the C library's functions.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "path2d/points.hpp"

namespace tg::geo {

// WGS84: semi-major axis (metres) and flattening.
inline constexpr double kWgs84A = 6378137.0;
inline constexpr double kWgs84F = 1.0 / 298.257223563;

// Degrees into [-180, 180): (deg + 180) mod 360 - 180, the modulo taking the sign of 360 (as
// Python's % does).
double wrap180(double degrees) noexcept;

class TransverseMercator {
 public:
  explicit TransverseMercator(double a = kWgs84A, double f = kWgs84F) noexcept;

  // Easting (x) and northing from the equator (y), in metres, of a point at longitude
  // `dlon` degrees from the central meridian and latitude `lat` degrees (|lat| <= 90).
  Point forward(double dlon, double lat) const noexcept;
  // Longitude from the central meridian and latitude, in degrees, of easting x and northing y.
  Point inverse(double x, double y) const noexcept;

  // The same for many points (spans of one size): blocks of points go through each stage of the
  // work in turn (the C library's functions first and last, the arithmetic between them), so that
  // the work of neighbouring points overlaps.
  void forward(std::span<const double> dlon, std::span<const double> lat,
               std::span<Point> out) const noexcept;
  void inverse(std::span<const Point> xy, std::span<Point> out) const noexcept;

 private:
  struct ForwardTrig {
    double sin_phi, cos_phi, sin_lam, cos_lam;
  };
  struct ForwardSphere {
    double t, cos_lam, q, sum_re, sum_im;
  };
  struct InverseTrig {
    double re, im, s, c, sh, ch;
  };
  struct InverseSphere {
    double sh, c, tau;
  };
  static ForwardTrig forward_trig(double dlon, double lat) noexcept;
  ForwardSphere forward_sphere(const ForwardTrig& f) const noexcept;
  Point forward_end(const ForwardSphere& f) const noexcept;
  InverseTrig inverse_trig(double x, double y) const noexcept;
  InverseSphere inverse_sphere(const InverseTrig& t) const noexcept;
  static Point inverse_end(const InverseSphere& s) noexcept;

  double e_;    // first eccentricity
  double e2m_;  // 1 - e^2
  double a_;    // rectifying radius
  double inv_a_;
  double alpha_[3];
  double beta_[3];
};

// A local frame: central meridian `lon0` (degrees, in [-180, 180)), northing `y0` at its origin.
struct LocalOrigin {
  double lon0;
  double y0;
};

// Points [x, y] in the frame of longitudes and latitudes in degrees (longitudes taken modulo
// 360; NaN gives NaN). Returns the index of the first latitude beyond ±90 (then `out` holds
// nothing useful). `lon`, `lat` and `out` have one size.
std::optional<std::size_t> to_local(const TransverseMercator& tm, LocalOrigin origin,
                                    std::span<const double> lon, std::span<const double> lat,
                                    std::span<Point> out);
// Longitudes and latitudes in degrees, [lon, lat] per point, of points [x, y] of the frame.
void to_lonlat(const TransverseMercator& tm, LocalOrigin origin, std::span<const Point> xy,
               std::span<Point> out);

// The index of the first latitude beyond ±90 degrees, if any.
std::optional<std::size_t> first_latitude_beyond_90(std::span<const double> lat);

// The middle of the extent of the points with a finite longitude and latitude, (lon, lat) in
// degrees: longitudes unwrapped around the first such point, so that a track across the
// antimeridian has its middle there too. Nothing when no point is finite.
std::optional<Point> lonlat_centre(std::span<const double> lon, std::span<const double> lat);

}  // namespace tg::geo

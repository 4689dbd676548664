// trackgeom.geo: longitude and latitude to a local transverse Mercator frame and back.
#include <string>

#include "geo/transverse_mercator.hpp"
#include "python/binding/numpy.hpp"
#include "python/native_module.hpp"

namespace tg::py {
namespace {

// One default-constructed projection shared by every function in this file; as a function-local
// static it is built on first use, and C++ makes that initialisation thread-safe.
const tg::geo::TransverseMercator& wgs84() {
  static const tg::geo::TransverseMercator tm;
  return tm;
}

// The lengths of `lon` and `lat`, refused when they differ.
void check_same_length(std::size_t lon, std::size_t lat) {
  // Both lengths appear in the message, e.g. lengths 3 and 4 give "lon and lat differ in length (3
  // and 4)".
  if (lon != lat) {
    raise(PyExc_ValueError, "lon and lat differ in length (" + std::to_string(lon) + " and " +
                                std::to_string(lat) + ")");
  }
}

// Marked noreturn, so after the failed to_local call in lonlat_to_local control never reaches the
// return of the output array.
[[noreturn]] void refuse_latitude() {
  raise(PyExc_ValueError, "a latitude lies beyond ±90 degrees (are lon and lat swapped?)");
}

constexpr char lonlat_to_local_doc[] =
    "lonlat_to_local(lon, lat, lon0, y0)\n--\n\n"
    "Points [x, y] (shape (n, 2)) of WGS84 longitudes and latitudes in the transverse Mercator\n"
    "frame of central meridian lon0 whose origin has northing y0.";

Ref lonlat_to_local(const Args<lonlat_to_local_doc>& args) {
  const InPlace<double> lon = args.get<"lon">(as_values_in_place);
  const InPlace<double> lat = args.get<"lat">(as_values_in_place);
  const tg::geo::LocalOrigin origin{args.get<"lon0">(as_float), args.get<"y0">(as_float)};
  // The lengths are checked before the output is allocated, so a mismatch raises without building
  // any array.
  check_same_length(lon.size(), lat.size());
  const std::size_t n = lat.size();
  // An (n, 2) float64 array whose buffer is then viewed as n Points, which requires a Point to be
  // two adjacent doubles, x then y. With n == 0 an empty (0, 2) array is returned.
  auto out = new_float64_array({n, 2});
  // A true result from to_local means a latitude lay beyond ±90 degrees; the partly written array
  // is dropped and a ValueError is raised instead.
  if (tg::geo::to_local(wgs84(), origin, lon.get(), lat.get(),
                        {reinterpret_cast<Point*>(out.data), n}))
    refuse_latitude();
  return std::move(out.array);
}

constexpr char local_to_lonlat_doc[] =
    "local_to_lonlat(points, lon0, y0)\n--\n\n"
    "[lon, lat] per point (shape (n, 2)) of points [x, y] of the frame of lonlat_to_local.";

Ref local_to_lonlat(const Args<local_to_lonlat_doc>& args) {
  const InPlace<Point> xy = args.get<"points">(as_points_in_place);
  const tg::geo::LocalOrigin origin{args.get<"lon0">(as_float), args.get<"y0">(as_float)};
  const std::size_t n = xy.size();
  auto out = new_float64_array({n, 2});
  // Unlike the forward direction, no result of to_lonlat is checked, so nothing is refused here.
  tg::geo::to_lonlat(wgs84(), origin, xy.get(), {reinterpret_cast<Point*>(out.data), n});
  return std::move(out.array);
}

constexpr char lonlat_centre_doc[] =
    "lonlat_centre(lon, lat)\n--\n\n"
    "(lon, lat) of the middle of the extent of the finite points (longitudes unwrapped around\n"
    "the first one), or None; a latitude beyond ±90 is refused.";

Ref lonlat_centre(const Args<lonlat_centre_doc>& args) {
  const InPlace<double> lon = args.get<"lon">(as_values_in_place);
  const InPlace<double> lat = args.get<"lat">(as_values_in_place);
  check_same_length(lon.size(), lat.size());
  // Latitudes are checked up front, so any latitude beyond ±90 raises before the centre is
  // computed.
  if (tg::geo::first_latitude_beyond_90(lat.get())) refuse_latitude();
  const auto centre = tg::geo::lonlat_centre(lon.get(), lat.get());
  // lonlat_centre gives no centre when there is none to give (the docstring's "no finite points"
  // case), and Python then gets None.
  if (!centre) return none();
  // The centre's two components become a (lon, lat) tuple of floats.
  return to_tuple(to_float((*centre)[0]), to_float((*centre)[1]));
}

}  // namespace

// These rows are gathered by create_native_module, one row per function, each built from the
// function's docstring.
std::vector<PyMethodDef> native_geo_functions() {
  return {function_def<native_module_name, &lonlat_to_local>(),
          function_def<native_module_name, &local_to_lonlat>(),
          function_def<native_module_name, &lonlat_centre>()};
}

}  // namespace tg::py

// trackgeom.loops: paths taken as closed loops.
#include "loops/loops.hpp"

#include <cmath>

#include "python/native_module.hpp"
#include "python/path2d/path_argument.hpp"
#include "python/path2d/selectors.hpp"

namespace tg::py {
namespace {

constexpr char resampled_loop_doc[] =
    "resampled_loop(path, resampling_method, interpolation)\n--\n\n"
    "The loop resampled around, the seam included.";

Ref resampled_loop(const Args<resampled_loop_doc>& args) {
  const PathArgument path = args.get<"path">(as_path);
  const tg::ResamplingMethod method = args.get<"resampling_method">(as_resampling);
  const tg::InterpolationMethod interpolation = args.get<"interpolation">(as_interpolation);
  // The method is a variant, so at most one of these pointers is non-null and only the check for
  // the chosen alternative applies.
  const auto* by_count = std::get_if<tg::ByNumberPoints>(&method);
  const auto* by_distance = std::get_if<tg::BySamplingDistance>(&method);
  // The distance test is written as a negation so that NaN fails it too: NaN > 0.0 is false. For
  // example 0.0, -1.0, NaN and infinity all raise, while 0.5 passes. A point count of zero is
  // refused as well.
  if ((by_count && by_count->number_points == 0) ||
      (by_distance &&
       !(by_distance->sampling_distance > 0.0 && std::isfinite(by_distance->sampling_distance))))
    raise(PyExc_ValueError,
          "argument 'resampling_method': a loop is resampled to at least one "
          "point, at a positive and finite distance");
  // Only arguments that passed the checks reach the core; the resampled loop is returned as a new
  // Path2D object.
  return to_python(loops::resampled_loop(*path, method, interpolation));
}

constexpr char smoothed_loop_chaikin_doc[] =
    "smoothed_loop_chaikin(path, num_iterations)\n--\n\n"
    "Chaikin's corner cutting around the loop.";

Ref smoothed_loop_chaikin(const Args<smoothed_loop_chaikin_doc>& args) {
  const PathArgument path = args.get<"path">(as_path);
  // Any unsigned count is accepted, zero included, and is handed to the core unchanged.
  const std::uint64_t passes = args.get<"num_iterations">(as_unsigned);
  return to_python(loops::smoothed_loop_chaikin(*path, passes));
}

constexpr char sub_path_loop_doc[] =
    "sub_path_loop(path, start=None, end=None, epsilon=0.01)\n--\n\n"
    "The part of the loop from start to end, across the seam when end comes first.";

Ref sub_path_loop(const Args<sub_path_loop_doc>& args) {
  const PathArgument path = args.get<"path">(as_path);
  // start and end are optional: either may be None, and both are passed to the core as they are,
  // with epsilon.
  const std::optional<Point> start = args.get<"start">(as_point);
  const std::optional<Point> end = args.get<"end">(as_point);
  const double epsilon = args.get<"epsilon">(as_float);
  return to_python(loops::sub_path_loop(*path, start, end, epsilon));
}

constexpr char smoothed_loop_elastic_band_doc[] =
    "smoothed_loop_elastic_band(path, max_deviation, method)\n--\n\n"
    "The elastic band around the loop, with the second differences taken across the seam.";

Ref smoothed_loop_elastic_band(const Args<smoothed_loop_elastic_band_doc>& args) {
  const PathArgument path = args.get<"path">(as_path);
  // max_deviation is not range-checked here; it goes straight to the core together with the chosen
  // band method.
  const double max_deviation = args.get<"max_deviation">(as_float);
  const tg::ElasticBandMethod method = args.get<"method">(as_elastic_band);
  return to_python(loops::smoothed_loop_elastic_band(*path, max_deviation, method));
}

}  // namespace

// These four rows are added to trackgeom._native by create_native_module.
std::vector<PyMethodDef> native_loops_functions() {
  return {function_def<native_module_name, &resampled_loop>(),
          function_def<native_module_name, &smoothed_loop_chaikin>(),
          function_def<native_module_name, &sub_path_loop>(),
          function_def<native_module_name, &smoothed_loop_elastic_band>()};
}

}  // namespace tg::py

// trackgeom.clean: repeated points, time-stamped tracks; coordinate bounds for the unit checks.
#include "clean/clean.hpp"

#include "python/native_module.hpp"
#include "python/path2d/path_argument.hpp"

namespace tg::py {
namespace {

constexpr char drop_repeated_points_doc[] =
    "drop_repeated_points(path, tolerance=0.0)\n--\n\n"
    "(path without repeated and non-finite points, kept indices).";

Ref drop_repeated_points(const Args<drop_repeated_points_doc>& args) {
  const PathArgument path = args.get<"path">(as_path);
  const double tolerance = args.get<"tolerance">(as_float);
  const clean::Indices kept = clean::unrepeated_indices(path->points, tolerance);
  return to_tuple(to_python(clean::take(*path, kept)), to_index_array(std::span(kept)));
}

constexpr char clean_track_doc[] =
    "clean_track(path, times, max_speed=None, stop_speed=None, min_stop_duration=0.0)\n--\n\n"
    "(path, times handle, kept indices, times, speed, stops) of the cleaned track.";

Ref clean_track(const Args<clean_track_doc>& args) {
  const PathArgument path = args.get<"path">(as_path);
  const Values times = args.get<"times">(as_values);
  if (times.size() != path->size()) raise(PyExc_ValueError, "argument 'times': one time per point");
  clean::TrackOptions options;
  options.max_speed = args.get<"max_speed">(as_float);
  options.stop_speed = args.get<"stop_speed">(as_float);
  options.min_stop_duration = args.get<"min_stop_duration">(as_float);
  clean::Track track = clean::clean_track(*path, times, options);
  Ref stops = to_list_of(track.stops, [](const std::pair<std::size_t, std::size_t>& s) {
    return to_tuple(to_int(s.first), to_int(s.second));
  });
  return to_tuple(to_python(std::move(track.path)), to_int(track.times_handle),
                  to_index_array(std::span(track.kept)), to_array(std::span(track.times)),
                  to_array(std::span(track.speed)), std::move(stops));
}

constexpr char finite_bounds_doc[] =
    "finite_bounds(path)\n--\n\n"
    "(min x, max x, min y, max y) over the points with finite coordinates, their count and the\n"
    "number of points.";

Ref finite_bounds(const Args<finite_bounds_doc>& args) {
  const PathArgument path = args.get<"path">(as_path);
  const clean::Bounds b = clean::finite_bounds(path->points);
  return to_tuple(to_float(b.min_x), to_float(b.max_x), to_float(b.min_y), to_float(b.max_y),
                  to_int(b.finite), to_int(path->size()));
}

}  // namespace

std::vector<PyMethodDef> native_clean_functions() {
  return {function_def<native_module_name, &drop_repeated_points>(),
          function_def<native_module_name, &clean_track>(),
          function_def<native_module_name, &finite_bounds>()};
}

}  // namespace tg::py

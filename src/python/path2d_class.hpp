// The Python class Path2D, for the binding files that add its methods.
#pragma once

#include <optional>
#include <vector>

#include "path2d/record/path2d.hpp"
#include "python/binding/classes.hpp"

namespace tg::py {

template <>
struct ClassInfo<tg::Path2D> {
  static constexpr const char* name = "Path2D";
  using Value = tg::Path2D;
  static inline PyTypeObject* type = nullptr;
};

using PathMethod = Method<tg::Path2D>;

// The path's buffers: points, coordinates and caches once filled, associated values.
template <>
struct NativeSize<tg::Path2D> {
  static std::size_t of(const tg::Path2D& p) { return p.heap_bytes(); }
};

// A new Path2D object owning `path`; None for an absent path.
Ref to_python(tg::Path2D&& path);
Ref to_python(std::optional<tg::Path2D>&& path);

// Creates the class (once per process). Returns a borrowed reference.
PyObject* path2d_type();

// Method groups, each defined in the binding file of its operations (src/python/path2d_<group>.cpp)
// and listed in `methods()` of path2d_class.cpp. A method is one constexpr declaration and one
// short function; the receiver is borrowed (shared or exclusive) by the generic layer, arguments
// are converted in parameter order by the function body:
//
//   namespace {
//   Ref detect(const tg::Path2D& path, const Args& args) {
//     const double sus_angle = args.get_or(0, as_float, 2.8);
//     return to_list(std::span(path.detect_corrupted_point_order(sus_angle)));
//   }
//   constexpr PathMethod detect_method{
//       {"Path2D", "detect_corrupted_point_order", {"sus_angle"}, 0},
//       "detect_corrupted_point_order($self, sus_angle=2.8)\n--\n\n"
//       "detect_corrupted_point_order(sus_angle=2.8)\n...docstring...",
//       Access::Shared, &detect};
//   }  // namespace
//   std::vector<PyMethodDef> path2d_point_order_methods() { return {method_def<detect_method>()}; }
//
// `args.get(i, conv)` for required parameters, `get_or(i, conv, default)` for defaults (None is
// converted, and refused), `get_opt(i, conv)` for "=None" parameters. Converters: as_float,
// as_unsigned, as_index, as_bool, as_values, as_point, as_points (binding/convert.hpp),
// as_interpolation, as_elastic_band, as_resampling (selectors_class.hpp). Results: to_float,
// to_int, to_bool, to_list, to_array, to_list_of, none (convert.hpp), to_python (a new path).
// Core failures are thrown as tg::Error and become FatalError at the boundary.
std::vector<PyMethodDef> path2d_circle_fit_methods();
std::vector<PyMethodDef> path2d_resampling_methods();
std::vector<PyMethodDef> path2d_elastic_band_methods();
std::vector<PyMethodDef> path2d_chaikin_methods();
std::vector<PyMethodDef> path2d_projection_methods();
std::vector<PyMethodDef> path2d_sub_path_methods();
std::vector<PyMethodDef> path2d_point_order_methods();
std::vector<PyMethodDef> path2d_associated_values_methods();

}  // namespace tg::py

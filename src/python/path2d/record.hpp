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

// Method groups, each defined in the binding file of the core folder whose operations it binds
// (src/python/path2d/<folder>.cpp for src/path2d/<folder>/) and listed in `methods()` of
// record.cpp. A method is its docstring, one short function
// and one row in its group's list. The docstring starts with the text signature, where the
// method's name, its parameters, their order and defaults are stated (read at compile time by
// binding/text_signature.hpp; the docstring's first line repeats them and must agree). The
// function names the docstring in its `Args` type and reads its arguments by name (a name that
// is not a parameter does not compile); its receiver type says how the path is borrowed:
// `const tg::Path2D&` shared, `tg::Path2D&` exclusive (it changes the path):
//
//   namespace {
//   constexpr char detect_doc[] =
//       "detect_corrupted_point_order($self, sus_angle=2.8)\n--\n\n"
//       "detect_corrupted_point_order(sus_angle=2.8)\n...docstring...";
//
//   Ref detect(const tg::Path2D& path, const Args<detect_doc>& args) {
//     const double sus_angle = args.get<"sus_angle">(as_float);
//     return to_list(std::span(path.detect_corrupted_point_order(sus_angle)));
//   }
//   }  // namespace
//   std::vector<PyMethodDef> path2d_point_order_methods() {
//     return {method_def<tg::Path2D, &detect>()};
//   }
//
// `args.get<"name">(conv)` returns the converted argument of a required parameter, the default
// for an absent argument of a parameter with one (None is converted, and refused), and a
// std::optional for an "=None" parameter (absent and None are both empty). A default the text
// signature writes "..." is read from the docstring's first line (e.g.
// "elastic_band_type=ElasticBandMethod.OrthogonalBounds"). Converters: as_float, as_unsigned,
// as_index, as_bool, as_values, as_point, as_points (binding/convert.hpp), as_interpolation,
// as_elastic_band, as_resampling (selectors.hpp). Results: to_float, to_int, to_bool,
// to_list, to_array, to_list_of, none (convert.hpp), to_python (a new path). Core failures are
// thrown as tg::Error and become FatalError at the boundary.
std::vector<PyMethodDef> path2d_circle_fit_methods();
std::vector<PyMethodDef> path2d_resampling_methods();
std::vector<PyMethodDef> path2d_elastic_band_methods();
std::vector<PyMethodDef> path2d_chaikin_methods();
std::vector<PyMethodDef> path2d_projection_methods();
std::vector<PyMethodDef> path2d_sub_path_methods();
std::vector<PyMethodDef> path2d_point_order_methods();
std::vector<PyMethodDef> path2d_associated_values_methods();

}  // namespace tg::py

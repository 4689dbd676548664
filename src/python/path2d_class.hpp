// The Python class Path2D, for the binding files that add its methods.
#pragma once

#include <optional>
#include <vector>

#include "path2d/mod/path2d.hpp"
#include "python/binding/classes.hpp"

namespace tg::py {

template <>
struct ClassInfo<tg::Path2D> {
  static constexpr const char* name = "Path2D";
  using Value = tg::Path2D;
  static inline PyTypeObject* type = nullptr;
};

using PathMethod = Method<tg::Path2D>;

// A new Path2D object owning `path`; None for an absent path.
Ref to_python(tg::Path2D&& path);
Ref to_python(std::optional<tg::Path2D>&& path);

// Creates the class (once per process). Returns a borrowed reference.
PyObject* path2d_type();

// Method groups, each defined in the binding file of its operations.
std::vector<PyMethodDef> path2d_circle_fit_methods();
std::vector<PyMethodDef> path2d_resampling_methods();
std::vector<PyMethodDef> path2d_elastic_band_methods();
std::vector<PyMethodDef> path2d_chaikin_methods();
std::vector<PyMethodDef> path2d_projection_methods();
std::vector<PyMethodDef> path2d_sub_path_methods();
std::vector<PyMethodDef> path2d_point_order_methods();
std::vector<PyMethodDef> path2d_associated_values_methods();

}  // namespace tg::py

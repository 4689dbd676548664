// The private module `trackgeom._native`: the native functions of the package's modules beside
// the Path2D class (trackgeom.errors, and the modules that need native speed). The extension makes
// it together with the `trackgeom` module, so both share one FatalError, one interrupt hook and
// one account of native memory, and registers it in sys.modules; it is not an attribute of the
// `trackgeom` module.
//
// A group of functions is one binding file, named after the core folder it binds
// (src/python/<folder>.cpp for src/<folder>/; errors.cpp and explain.cpp for the modules of those
// names), defining `native_<group>_functions()`, declared here and listed in native_module.cpp. A
// group may define a class instead (or too), made by a function returning its type object
// (borrowed), declared here and listed in native_module.cpp with the class's name. A function is
// its docstring (text signature without $self), one short function and one row, as for Path2D's
// methods (path2d/record.hpp), made with `function_def<native_module_name, &f>()`.
#pragma once

#include <vector>

#include "python/binding/functions.hpp"

namespace tg::py {

inline constexpr char native_module_name[] = "trackgeom._native";

// Creates the module, adds it to sys.modules and returns it (a new reference).
Ref create_native_module();

std::vector<PyMethodDef> native_errors_functions();
std::vector<PyMethodDef> native_curvature_functions();
std::vector<PyMethodDef> native_clean_functions();
std::vector<PyMethodDef> native_loops_functions();
std::vector<PyMethodDef> native_explain_functions();
std::vector<PyMethodDef> native_geo_functions();
std::vector<PyMethodDef> native_numeric_functions();

PyObject* frenet_index_type();

}  // namespace tg::py

/*
 * Builds the private module trackgeom._native from the function groups declared in
 * native_module.hpp plus one class, then registers it in sys.modules. Each group function returns
 * its PyMethodDef rows, and add_functions attaches them to the module in the order listed. The
 * classes table pairs an attribute name with a function that returns the class's borrowed type
 * object. Any failing C API call throws through throw_error_already_set, and the half-built module
 * is then released with its Ref.
 */
#include "python/native_module.hpp"

#include <utility>

namespace tg::py {
namespace {

PyModuleDef native_module_def = {
    PyModuleDef_HEAD_INIT,
    native_module_name,
    "Native functions of trackgeom's modules beside Path2D (private: use the public modules).",
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

Ref create_native_module() {
  Ref module = Ref::check(PyModule_Create2(&native_module_def, PYTHON_API_VERSION));
  // Each group function is called once here; its vector of rows is attached before the next group
  // is built.
  for (const auto& group : {
           native_errors_functions(),
           native_curvature_functions(),
           native_clean_functions(),
           native_loops_functions(),
           native_explain_functions(),
           native_geo_functions(),
           native_numeric_functions(),
       })
    add_functions(module.get(), group);
  const std::pair<const char*, PyObject* (*)()> classes[] = {{"FrenetIndex", &frenet_index_type}};
  for (const auto& [name, type] : classes) {
    if (PyObject_SetAttrString(module.get(), name, type()) < 0) throw_error_already_set();
  }
  // The entry in sys.modules lets `import trackgeom._native` find the module even though it is not
  // an attribute of the `trackgeom` module.
  PyObject* modules = PyImport_GetModuleDict();  // borrowed
  if (PyDict_SetItemString(modules, native_module_name, module.get()) < 0)
    throw_error_already_set();
  return module;
}

}  // namespace tg::py

#include "python/native_module.hpp"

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
  for (const auto& group : {native_errors_functions()}) add_functions(module.get(), group);
  PyObject* modules = PyImport_GetModuleDict();  // borrowed
  if (PyDict_SetItemString(modules, native_module_name, module.get()) < 0)
    throw_error_already_set();
  return module;
}

}  // namespace tg::py

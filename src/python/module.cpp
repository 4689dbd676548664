// The module entry point: creates the module once per process and registers its classes.
#include "python/binding/errors.hpp"
#include "python/binding/host/host.hpp"
#include "python/native_module.hpp"
#include "python/path2d/record.hpp"
#include "python/path2d/selectors.hpp"

namespace tg::py {
namespace {

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "trackgeom",
    "Useful tools for working with paths",
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

PyObject* the_module = nullptr;  // guarded by the interpreter lock

// Adds class K (created by `type`) to the module and its `__all__`, under the class's own name.
template <class K>
void add_class(PyObject* module, PyObject* type) {
  const char* name = ClassInfo<K>::name;
  Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_error_already_set();
    PyErr_Clear();
    all = Ref::check(PyList_New(0));
    if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) throw_error_already_set();
  }
  Ref text = Ref::check(PyUnicode_FromString(name));
  if (PyList_Append(all.get(), text.get()) < 0) throw_error_already_set();
  if (PyObject_SetAttrString(module, name, type) < 0) throw_error_already_set();
}

// The class names are bare (no module part), which some interpreters report with a
// DeprecationWarning while creating the type; silenced here so that `-W error` can import us.
// __module__ is set on every class right after it is created.
class QuietDeprecations {
 public:
  QuietDeprecations() {
    Ref warnings = Ref::check(PyImport_ImportModule("warnings"));
    context_ = Ref::check(PyObject_CallMethod(warnings.get(), "catch_warnings", nullptr));
    Ref entered = Ref::check(PyObject_CallMethod(context_.get(), "__enter__", nullptr));
    Ref filtered = Ref::check(PyObject_CallMethod(warnings.get(), "simplefilter", "sO", "ignore",
                                                  PyExc_DeprecationWarning));
  }
  ~QuietDeprecations() {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);  // keep a pending error across __exit__
    Ref exited = Ref::steal(
        PyObject_CallMethod(context_.get(), "__exit__", "OOO", Py_None, Py_None, Py_None));
    if (!exited) PyErr_Clear();
    PyErr_Restore(type, value, traceback);
  }

 private:
  Ref context_;
};

PyObject* init() {
  if (the_module) return Ref::borrow(the_module).release();
  Ref module = Ref::check(PyModule_Create2(&module_def, PYTHON_API_VERSION));
  host::install_interrupt_hook();
  QuietDeprecations quiet;
  add_class<tg::Path2D>(module.get(), path2d_type());
  add_class<tg::ResamplingMethod>(module.get(), resampling_method_type());
  add_class<tg::InterpolationMethod>(module.get(), interpolation_method_type());
  add_class<tg::ElasticBandMethod>(module.get(), elastic_band_method_type());
  create_native_module();
  the_module = Ref::borrow(module.get()).release();
  return module.release();
}

}  // namespace
}  // namespace tg::py

PyMODINIT_FUNC PyInit_trackgeom() {
  return tg::py::guarded([] { return tg::py::init(); });
}

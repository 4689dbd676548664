// What PyPy's C-API layer shows differently from CPython for a class made from a type spec, and
// the adjustments that make a class look the same on both (nothing to do elsewhere).
#include "python/binding/classes.hpp"

#include <string_view>

#include "python/binding/host/host.hpp"

namespace tg::py::host {

#ifdef PYPY_VERSION

namespace {

// PyPy's C-API layer drops the docstring of a getset descriptor (its __doc__ reads None). There
// each property becomes a read-only `property` with the same docstring, whose getter is a builtin
// function calling the same C getter; it replaces the descriptor in place, keeping the order of
// the class's members.
PyObject* call_getter(PyObject* capsule, PyObject* obj) {
  auto* def = static_cast<PyGetSetDef*>(PyCapsule_GetPointer(capsule, nullptr));
  return def ? def->get(obj, def->closure) : nullptr;
}

void install_documented_properties(PyObject* type, std::vector<PyGetSetDef>& getset) {
  for (PyGetSetDef& def : getset) {
    if (!def.name) break;
    PyMethodDef& stored = keep_method(PyMethodDef{
        def.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&call_getter)), METH_O,
        nullptr});
    Ref capsule = Ref::check(PyCapsule_New(&def, nullptr, nullptr));
    Ref getter = Ref::check(PyCFunction_NewEx(&stored, capsule.get(), nullptr));
    Ref doc = Ref::check(PyUnicode_FromString(def.doc ? def.doc : ""));
    Ref property = Ref::check(
        PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject*>(&PyProperty_Type), getter.get(),
                                     Py_None, Py_None, doc.get(), nullptr));
    if (PyObject_SetAttrString(type, def.name, property.get()) < 0) throw_error_already_set();
  }
}

// Instances cannot be pickled or copied. CPython refuses by itself ("cannot pickle 'Path2D'
// object"); PyPy's default reduction would instead produce a payload without the native value
// (an empty path on loading, or no load at all), so the same refusal is installed here.
// Reducers registered with copyreg (trackgeom.pickling) are consulted before these methods.
PyObject* refuse_pickle(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  PyObject* self = nargs > 0 ? args[0] : nullptr;
  PyErr_Format(PyExc_TypeError, "cannot pickle '%s' object", self ? Py_TYPE(self)->tp_name : "?");
  return nullptr;
}

const PyMethodDef refuse_pickle_defs[] = {
    {"__reduce_ex__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&refuse_pickle)),
     METH_FASTCALL, nullptr},
    {"__reduce__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&refuse_pickle)),
     METH_FASTCALL, nullptr},
};

}  // namespace

void match_cpython_class(PyObject* type, std::vector<PyGetSetDef>* getset, const char* doc) {
  if (getset) install_documented_properties(type, *getset);
  // A class documented by its signature alone has the docstring "" on CPython; PyPy's C-API
  // layer reads it as None.
  if (doc && std::string_view(doc).ends_with("\n--\n\n")) {
    Ref empty = Ref::check(PyUnicode_FromString(""));
    if (PyObject_SetAttrString(type, "__doc__", empty.get()) < 0) throw_error_already_set();
  }
  for (const PyMethodDef& def : refuse_pickle_defs) add_function(type, def, false);
}

#else

void match_cpython_class(PyObject*, std::vector<PyGetSetDef>*, const char*) {}

#endif

}  // namespace tg::py::host

#include "python/binding/errors.hpp"

#include <cstdio>
#include <string>

namespace tg::py {

static constexpr const char* fatal_error_doc =
    "Raised when the native code called from Python fails fatally.\n\n"
    "Like SystemExit, it derives from BaseException, so that it normally propagates all the way\n"
    "up and ends the interpreter.";

// Created under the name by which users import it (trackgeom.errors, which takes this class from
// trackgeom._native), so that pickle finds it by that name. Guarded by the interpreter lock;
// creating a class can run Python code, and with it other threads: the class made first stays,
// so that there is only ever one.
PyObject* fatal_error_type() {
  static PyObject* type = nullptr;
  if (!type) {
    PyObject* made = PyErr_NewExceptionWithDoc("trackgeom.errors.FatalError", fatal_error_doc,
                                               PyExc_BaseException, nullptr);
    if (!type) return type = made;
    if (made)
      Py_DECREF(made);
    else
      PyErr_Clear();
  }
  return type;
}

// The file is named relative to the source tree (the build maps the source folder away).
void raise_fatal(const tg::Error& error) {
  const auto& where = error.where();
  std::fprintf(stderr, "trackgeom: internal failure at %s:%u in %s: %s\n", where.file_name(),
               static_cast<unsigned>(where.line()), where.function_name(), error.what());
  std::fflush(stderr);
  PyObject* type = fatal_error_type();
  if (!type) return;  // its creation failed and set an exception
  PyErr_SetString(type, error.what());
}

void prefix_type_error(const char* name) { prefix_error(PyExc_TypeError, name); }

void prefix_error(PyObject* type_wanted, const char* name) {
  if (!PyErr_ExceptionMatches(type_wanted)) return;
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  Ref original = Ref::steal(value);
  Py_XDECREF(type);
  Py_XDECREF(traceback);

  Ref text = Ref::steal(original ? PyObject_Str(original.get()) : nullptr);
  const char* message = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
  if (!message) {
    PyErr_Clear();
    message = "";
  }
  Ref prefixed = Ref::steal(PyUnicode_FromFormat("argument '%s': %s", name, message));
  if (!prefixed) return;
  Ref error = Ref::steal(PyObject_CallFunctionObjArgs(type_wanted, prefixed.get(), nullptr));
  if (!error) return;
  if (original) {
    if (PyObject* cause = PyException_GetCause(original.get())) {
      PyException_SetCause(error.get(), cause);  // steals the new reference
    }
  }
  PyErr_SetObject(type_wanted, error.get());
}

}  // namespace tg::py

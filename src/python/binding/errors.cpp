#include "python/binding/errors.hpp"

#include <cstdio>
#include <string>

namespace tg::py {

static constexpr const char* fatal_error_doc =
    "Raised when the native code called from Python fails fatally.\n\n"
    "Like SystemExit, it derives from BaseException, so that it normally propagates all the way\n"
    "up and ends the interpreter.";

// Created under the name by which users import it (trackgeom.errors, which takes this class from
// trackgeom._native), so that pickle finds it by that name.
PyObject* fatal_error_type() {
  static PyObject* type = nullptr;  // guarded by the interpreter lock
  if (!type) {
    type = PyErr_NewExceptionWithDoc("trackgeom.errors.FatalError", fatal_error_doc,
                                     PyExc_BaseException, nullptr);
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

#if defined(PYPY_VERSION)
// PyPy's PyErr_CheckSignals does nothing: PyPy runs the handlers of pending signals between
// bytecodes, when its interpreter loop notices them. A call of a tiny Python function with a loop
// in it gives it that chance; whatever a handler raises comes back as the call's error.
namespace {
PyObject* signal_poll = nullptr;  // created once, kept for the life of the process

PyObject* make_signal_poll() {
  Ref globals = Ref::steal(PyDict_New());
  if (!globals || PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins()) < 0)
    return nullptr;
  Ref done = Ref::steal(PyRun_String("def poll():\n    for _ in (0, 1):\n        pass\n",
                                     Py_file_input, globals.get(), globals.get()));
  if (!done) return nullptr;
  return Ref::borrow(PyDict_GetItemString(globals.get(), "poll")).release();
}
}  // namespace
#endif

void install_interrupt_hook() noexcept {
#if defined(PYPY_VERSION)
  if (!signal_poll) signal_poll = make_signal_poll();
  if (!signal_poll) {
    PyErr_Clear();  // no way to look: long calls then run to their end
    return;
  }
  tg::set_interrupt_hook([]() noexcept {
    PyObject* result = PyObject_CallObject(signal_poll, nullptr);
    if (!result) return true;
    Py_DECREF(result);
    return false;
  });
#else
  tg::set_interrupt_hook([]() noexcept { return PyErr_CheckSignals() != 0; });
#endif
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

// How the core's long loops look for Ctrl-C (host.hpp).
#include "python/binding/errors.hpp"
#include "python/binding/host/host.hpp"
#include "runtime/interrupt.hpp"

namespace tg::py::host {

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

}  // namespace tg::py::host

#include "python/binding/python.hpp"

#include <string>

namespace tg::py {

void raise(PyObject* type, const char* message) {
  PyErr_SetString(type, message);
  throw_error_already_set();
}

void raise(PyObject* type, const std::string& message) { raise(type, message.c_str()); }

std::string type_name(PyObject* obj) {
  PyObject* qualname =
      PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__qualname__");
  if (qualname && PyUnicode_Check(qualname)) {
    const char* text = PyUnicode_AsUTF8(qualname);
    if (text) {
      std::string result(text);
      Py_DECREF(qualname);
      return result;
    }
  }
  Py_XDECREF(qualname);
  PyErr_Clear();
  return "<failed to extract type name>";
}

}  // namespace tg::py

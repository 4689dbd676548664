// Python.h and the two small tools every binding file uses: an owning reference and the C++
// exception that says "a Python exception is set, unwind to the call boundary".
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <utility>

namespace tg::py {

// Thrown after a Python exception has been set; the call boundary returns NULL for it.
struct PyErrorAlreadySet {};

[[noreturn]] inline void throw_error_already_set() { throw PyErrorAlreadySet{}; }

// Sets `type` with `message` and unwinds.
[[noreturn]] void raise(PyObject* type, const char* message);
[[noreturn]] void raise(PyObject* type, const std::string& message);

// Owning (strong) reference.
class Ref {
 public:
  Ref() = default;
  static Ref steal(PyObject* o) { return Ref(o); }
  static Ref borrow(PyObject* o) {
    Py_XINCREF(o);
    return Ref(o);
  }
  // A new reference from a C API call; unwinds when it is NULL (an exception is set).
  static Ref check(PyObject* o) {
    if (!o) throw_error_already_set();
    return Ref(o);
  }
  Ref(Ref&& other) noexcept : o_(std::exchange(other.o_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      Py_XDECREF(o_);
      o_ = std::exchange(other.o_, nullptr);
    }
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { Py_XDECREF(o_); }

  PyObject* get() const noexcept { return o_; }
  PyObject* release() noexcept { return std::exchange(o_, nullptr); }
  explicit operator bool() const noexcept { return o_ != nullptr; }

 private:
  explicit Ref(PyObject* o) : o_(o) {}
  PyObject* o_ = nullptr;
};

// `__qualname__` of the object's type, for error messages.
std::string type_name(PyObject* obj);

}  // namespace tg::py

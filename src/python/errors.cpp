// trackgeom.errors: the FatalError class.
#include "python/binding/errors.hpp"

#include "python/native_module.hpp"

namespace tg::py {
namespace {

constexpr char fatal_error_doc[] =
    "fatal_error_class()\n--\n\n"
    "The class of the exception raised for an internal failure (created on first use).";

Ref fatal_error_class(const Args<fatal_error_doc>&) {
  PyObject* type = fatal_error_type();
  if (!type) throw_error_already_set();
  return Ref::borrow(type);
}

}  // namespace

std::vector<PyMethodDef> native_errors_functions() {
  return {function_def<native_module_name, &fatal_error_class>()};
}

}  // namespace tg::py

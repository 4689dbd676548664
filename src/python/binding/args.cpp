#include "python/binding/args.hpp"

#include <string>
#include <vector>

#include "python/binding/host/host.hpp"

namespace tg::py {

std::string callable_name(const Signature& sig) {
  return std::string(sig.cls) + "." + sig.name + "()";
}

BoundArgs::BoundArgs(const Signature& sig, PyObject* const* args, std::size_t nargs,
                     PyObject* kwnames)
    : sig_(sig) {
  bind_positional(nargs);
  for (std::size_t i = 0; i < nargs; ++i) values_[i] = args[i];
  if (kwnames) {
    const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nkw; ++k)
      bind_keyword(PyTuple_GET_ITEM(kwnames, k), args[nargs + k]);
  }
  check_required();
}

BoundArgs::BoundArgs(const Signature& sig, PyObject* args, PyObject* kwargs) : sig_(sig) {
  const std::size_t nargs = static_cast<std::size_t>(PyTuple_GET_SIZE(args));
  bind_positional(nargs);
  for (std::size_t i = 0; i < nargs; ++i) values_[i] = PyTuple_GET_ITEM(args, i);
  if (kwargs && !(host::look_up_keywords && bind_keywords_directly(kwargs))) {
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(kwargs, &pos, &key, &value)) bind_keyword(key, value);
  }
  check_required();
}

// The parameter names as interned strings, made on the first call that needs them.
const std::array<PyObject*, max_params>& BoundArgs::parameter_names() const {
  std::array<PyObject*, max_params>& names = *sig_.interned;
  if (sig_.count && !names[0]) {
    std::array<PyObject*, max_params> made{};
    for (std::size_t i = 0; i < sig_.count; ++i) {
      made[i] = PyUnicode_InternFromString(sig_.params[i]);
      if (!made[i]) {
        for (std::size_t j = 0; j < i; ++j) Py_DECREF(made[j]);
        throw_error_already_set();
      }
    }
    // Interning can run the collector, and with it other threads: the names another call made
    // meanwhile stay, as that call may be reading them.
    if (!names[0]) {
      names = made;
    } else {
      for (std::size_t i = 0; i < sig_.count; ++i) Py_DECREF(made[i]);
    }
  }
  return names;
}

// Binds keywords by looking each parameter name up (host.hpp: where a walk of the dictionary is
// slow). When every keyword names a parameter not given positionally, the result is the walk's; in
// any other case nothing is bound here and the walk reports the first problem in keyword order.
bool BoundArgs::bind_keywords_directly(PyObject* kwargs) {
  const std::array<PyObject*, max_params>& names = parameter_names();
  std::array<PyObject*, max_params> found{};
  const Py_ssize_t given = PyDict_Size(kwargs);
  Py_ssize_t matched = 0;
  for (std::size_t i = 0; i < sig_.count && matched < given; ++i) {
    PyObject* value = PyDict_GetItemWithError(kwargs, names[i]);
    if (!value) {
      if (!PyErr_Occurred()) continue;
      if (!PyErr_ExceptionMatches(PyExc_Exception)) throw_error_already_set();
      PyErr_Clear();
      return false;
    }
    if (values_[i]) return false;
    found[i] = value;
    ++matched;
  }
  if (matched != given) return false;
  for (std::size_t i = 0; i < sig_.count; ++i)
    if (found[i]) values_[i] = found[i];
  return true;
}

void BoundArgs::bind_positional(std::size_t nargs) {
  const std::size_t k = sig_.count;
  if (nargs <= k) return;
  const std::string range =
      sig_.required == k ? std::to_string(k)
                         : "from " + std::to_string(sig_.required) + " to " + std::to_string(k);
  // The binder's messages follow the interpreter's own wording and are public: kept word for
  // word on purpose.
  raise(PyExc_TypeError, callable_name(sig_) + " takes " + range + " positional arguments but " +
                             std::to_string(nargs) + (nargs == 1 ? " was" : " were") + " given");
}

void BoundArgs::bind_keyword(PyObject* name, PyObject* value) {
  // Keyword names written in the call are interned strings: the very parameter name object is
  // found without reading the text (which costs more than the rest of a call on PyPy).
  const std::array<PyObject*, max_params>& names = parameter_names();
  for (std::size_t i = 0; i < sig_.count; ++i) {
    if (name != names[i]) continue;
    if (!values_[i]) {
      values_[i] = value;
      return;
    }
    break;  // given twice: reported below
  }
  if (!PyUnicode_Check(name))
    raise(PyExc_TypeError, callable_name(sig_) + " keywords must be strings");
  // The whole name must match: a name with an embedded NUL or a lone surrogate (which has no
  // UTF-8 form) matches no parameter.
  Py_ssize_t size = 0;
  const char* key = PyUnicode_AsUTF8AndSize(name, &size);
  if (!key) PyErr_Clear();
  const std::string_view wanted =
      key ? std::string_view(key, static_cast<std::size_t>(size)) : std::string_view();
  for (std::size_t i = 0; key && i < sig_.count; ++i) {
    if (wanted != sig_.params[i]) continue;
    if (values_[i]) {
      raise(PyExc_TypeError, callable_name(sig_) + " got multiple values for argument '" +
                                 std::string(wanted) + "'");
    }
    values_[i] = value;
    return;
  }
  // Formatted by the interpreter, which renders any name.
  PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'",
               callable_name(sig_).c_str(), name);
  throw_error_already_set();
}

void BoundArgs::check_required() const {
  std::vector<const char*> missing;
  for (std::size_t i = 0; i < sig_.required; ++i)
    if (!values_[i]) missing.push_back(sig_.params[i]);
  if (missing.empty()) return;

  std::string names;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (i > 0) names += missing.size() == 2 ? " and " : (i + 1 == missing.size() ? ", and " : ", ");
    names += std::string("'") + missing[i] + "'";
  }
  raise(PyExc_TypeError, callable_name(sig_) + " missing " + std::to_string(missing.size()) +
                             " required positional argument" + (missing.size() == 1 ? "" : "s") +
                             ": " + names);
}

}  // namespace tg::py

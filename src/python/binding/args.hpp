// Binding call arguments to parameters, and converting them one by one.
//
// Every parameter of every callable is positional-or-keyword. A callable is described by a
// `Signature`; `Args` binds the arguments of one call (vectorcall or tuple/dict form) and hands
// them to converters in parameter order. A TypeError raised by a converter is re-raised with the
// "argument '{name}': " prefix; other errors pass through unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>

#include "python/binding/errors.hpp"

namespace tg::py {

inline constexpr std::size_t max_params = 6;

struct Signature {
  const char* cls;                               // class name, for messages: "{cls}.{name}()"
  const char* name;                              // callable name ("__new__" for constructors)
  std::array<const char*, max_params> params{};  // in order; unused slots are nullptr
  std::size_t required = 0;                      // leading parameters without default

  constexpr std::size_t count() const {
    std::size_t k = 0;
    while (k < max_params && params[k]) ++k;
    return k;
  }
};

class Args {
 public:
  // Vectorcall form: `args[0 .. nargs)` positional, then one value per name in `kwnames`.
  Args(const Signature& sig, PyObject* const* args, std::size_t nargs, PyObject* kwnames);
  // Tuple/dict form (constructors).
  Args(const Signature& sig, PyObject* args, PyObject* kwargs);

  bool given(std::size_t i) const { return values_[i] != nullptr; }

  // A required parameter (always bound).
  template <class Convert>
  auto get(std::size_t i, Convert&& convert) const {
    return convert_named(i, convert);
  }

  // A parameter with a default: only an absent argument takes it; None is converted.
  template <class Convert, class T>
  auto get_or(std::size_t i, Convert&& convert, T fallback) const {
    using R = decltype(convert_named(i, convert));
    return given(i) ? convert_named(i, convert) : R(fallback);
  }

  // A parameter documented "=None": absent and None both count as not given.
  template <class Convert>
  auto get_opt(std::size_t i, Convert&& convert) const {
    using R = decltype(convert_named(i, convert));
    if (!given(i) || values_[i] == Py_None) return std::optional<R>();
    return std::optional<R>(convert_named(i, convert));
  }

 private:
  template <class Convert>
  auto convert_named(std::size_t i, Convert& convert) const {
    try {
      return convert(values_[i]);
    } catch (const PyErrorAlreadySet&) {
      prefix_type_error(sig_.params[i]);
      throw;
    }
  }

  void bind_positional(std::size_t nargs);
  void bind_keyword(PyObject* name, PyObject* value);
  bool bind_keywords_directly(PyObject* kwargs);
  void check_required() const;

  const Signature& sig_;
  std::array<PyObject*, max_params> values_{};  // borrowed references
};

// "{cls}.{name}()"
std::string callable_name(const Signature& sig);

}  // namespace tg::py

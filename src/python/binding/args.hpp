// Binding call arguments to parameters, and converting them one by one.
//
// Every parameter of every callable is positional-or-keyword. The parameters are the ones of the
// callable's text signature (text_signature.hpp), read at compile time. `BoundArgs` binds the
// arguments of one call (vectorcall or tuple/dict form) to them; `Args<Doc>` is what a callable
// documented by `Doc` reads them from, by name:
//
//   args.get<"epsilon">(as_float)
//
// A name that is not a parameter of `Doc` does not compile. What `get` returns follows the
// signature: a required parameter's converted value; for a parameter with a default, the default
// when the argument is absent (an explicit None is converted, and so refused by most
// converters); for a parameter written "=None", a std::optional that is empty when the argument
// is absent or None. A TypeError raised by a converter is re-raised with the "argument '{name}': "
// prefix; other errors pass through unchanged.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "python/binding/errors.hpp"
#include "python/binding/text_signature.hpp"

namespace tg::py {

// What the binder needs at run time, made at compile time from a text signature (see
// SignatureOf in classes.hpp).
struct Signature {
  const char* cls;                               // class name, for messages: "{cls}.{name}()"
  const char* name;                              // callable name ("__new__" for constructors)
  std::array<const char*, max_params> params{};  // in order; unused slots are nullptr
  std::size_t count = 0;                         // parameters
  std::size_t required = 0;                      // leading parameters without default
  // The parameter names as interned strings, made on first use.
  std::array<PyObject*, max_params>* interned = nullptr;
};

class BoundArgs {
 public:
  // Vectorcall form: `args[0 .. nargs)` positional, then one value per name in `kwnames`.
  BoundArgs(const Signature& sig, PyObject* const* args, std::size_t nargs, PyObject* kwnames);
  // Tuple/dict form (constructors).
  BoundArgs(const Signature& sig, PyObject* args, PyObject* kwargs);

 protected:
  bool given(std::size_t i) const { return values_[i] != nullptr; }
  bool given_not_none(std::size_t i) const { return values_[i] && values_[i] != Py_None; }

  template <class Convert>
  auto convert_named(std::size_t i, Convert& convert) const {
    try {
      return convert(values_[i]);
    } catch (const PyErrorAlreadySet&) {
      prefix_type_error(sig_.params[i]);
      throw;
    }
  }

 private:
  void bind_positional(std::size_t nargs);
  void bind_keyword(PyObject* name, PyObject* value);
  bool bind_keywords_directly(PyObject* kwargs);
  void check_required() const;
  const std::array<PyObject*, max_params>& parameter_names() const;

  const Signature& sig_;
  std::array<PyObject*, max_params> values_{};  // borrowed references
};

// A parameter name written as a template argument: args.get<"name">(...).
template <std::size_t N>
struct ParamName {
  char text[N];
  consteval ParamName(const char (&s)[N]) { std::copy_n(s, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// The arguments of one call of the callable documented by `Doc` (a constexpr char array that
// starts with the text signature).
template <const auto& Doc>
class Args : public BoundArgs {
 public:
  static constexpr TextSignature signature = read_text_signature(Doc);

  using BoundArgs::BoundArgs;

  template <ParamName Name, class Convert>
  auto get(Convert&& convert) const {
    constexpr std::size_t i = signature.index_of(Name.view());
    static_assert(i < signature.count, "no parameter of that name in the text signature");
    constexpr std::string_view fallback = signature.defaults[i];
    if constexpr (fallback.empty()) {
      return convert_named(i, convert);
    } else if constexpr (fallback == "None") {
      using R = decltype(convert_named(i, convert));
      return given_not_none(i) ? std::optional<R>(convert_named(i, convert)) : std::optional<R>();
    } else {
      using R = decltype(convert_named(i, convert));
      constexpr R value = DefaultFromText<R>::parse(fallback);
      return given(i) ? convert_named(i, convert) : value;
    }
  }
};

// "{cls}.{name}()"
std::string callable_name(const Signature& sig);

}  // namespace tg::py

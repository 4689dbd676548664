// Module-level functions, made like static methods: `Ref f(const Args<Doc>&)`, where `Doc` starts
// with the text signature "name(a, b=1.0)\n--\n\n". Binding, conversion errors and the error
// boundary are those of methods (classes.hpp); messages name the callable "{module}.{name}()".
#pragma once

#include <vector>

#include "python/binding/classes.hpp"

namespace tg::py {

// The key of the functions of one module: `ModuleKey<Name>` with `Name` a string constant.
template <const auto& Name>
struct ModuleKey {};

template <const auto& Name>
struct ClassInfo<ModuleKey<Name>> {
  static constexpr const char* name = Name;
};

// The PyMethodDef of function `F` of the module named `Name`.
template <const auto& Name, auto F>
PyMethodDef function_def() {
  static_assert(MethodKind<decltype(F)>::access == Access::Static,
                "a module function has no receiver");
  return method_def<ModuleKey<Name>, F>();
}

// Adds the functions to `module` (their definitions are kept for the life of the process).
void add_functions(PyObject* module, const std::vector<PyMethodDef>& defs);

}  // namespace tg::py

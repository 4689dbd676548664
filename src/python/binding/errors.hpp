// The error boundary of every entry point called from Python.
#pragma once

#include <new>
#include <stdexcept>

#include "python/binding/python.hpp"
#include "runtime/error.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/memory.hpp"

namespace tg::py {

// Reports an internal failure: diagnostic on standard error, FatalError raised.
void raise_fatal(const tg::Error& error);

// The FatalError class (created on first use, kept for the life of the process).
PyObject* fatal_error_type();

// Runs `body` and turns everything it may throw into a Python exception: the result is NULL
// (or `failure`) exactly when an exception is set. No C++ exception leaves it.
template <class R = PyObject*, class F>
R guarded(F&& body, R failure = R{}) noexcept {
  try {
    return body();
  } catch (const PyErrorAlreadySet&) {
  } catch (const tg::Interrupted&) {
    // The interrupt hook has set the exception (KeyboardInterrupt, or whatever a signal handler
    // raised).
  } catch (const tg::Error& e) {
    raise_fatal(e);
  } catch (const std::bad_alloc&) {
    tg::release_kept_blocks();  // memory is short: what the allocator keeps is better given back
    PyErr_NoMemory();
  } catch (const std::length_error&) {
    raise_fatal(tg::Error("capacity overflow"));
  } catch (const std::exception& e) {
    raise_fatal(tg::Error(e.what()));
  } catch (...) {
    raise_fatal(tg::Error("unknown internal failure"));
  }
  return failure;
}

// Re-raises a pending TypeError as TypeError("argument '{name}': {message}") whose __cause__ is
// the original error's __cause__; other pending errors are left as they are.
void prefix_type_error(const char* name);
// The same for a pending error of class `type` (or of a subclass, re-raised as `type`).
void prefix_error(PyObject* type, const char* name);

}  // namespace tg::py

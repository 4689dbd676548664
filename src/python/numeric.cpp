// Which vector kernels the numeric batches run on this machine (for the tests).
#include "numeric/libm_batch.hpp"
#include "python/native_module.hpp"

namespace tg::py {
namespace {

constexpr char simd_kernels_doc[] =
    "simd_kernels()\n--\n\n"
    "The vector kernels that evaluate orientation and curvature here: 'avx512', 'avx2' or 'none' "
    "(libm alone), as the processor and the environment variable TRACKGEOM_SIMD chose them.";

// "none" is the starting value, so the none case only breaks, and any value outside the three
// enumerators also yields "none".
Ref simd_kernels(const Args<simd_kernels_doc>&) {
  const char* name = "none";
  switch (tg::simd_kernels()) {
    case SimdKernels::avx512:
      name = "avx512";
      break;
    case SimdKernels::avx2:
      name = "avx2";
      break;
    case SimdKernels::none:
      break;
  }
  return Ref::check(PyUnicode_FromString(name));
}

}  // namespace

// The only row of this group, added to trackgeom._native by create_native_module.
std::vector<PyMethodDef> native_numeric_functions() {
  return {function_def<native_module_name, &simd_kernels>()};
}

}  // namespace tg::py

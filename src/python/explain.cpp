// trackgeom.explain: why an operation gave no result.
#include "numeric/box_qp.hpp"
#include "python/native_module.hpp"
#include "python/path2d/path_argument.hpp"
#include "python/path2d/selectors.hpp"

namespace tg::py {
namespace {

const char* status_name(box_qp::Status status) {
  switch (status) {
    case box_qp::Status::Solved:
      return "solved";
    case box_qp::Status::MaxIterations:
      return "max_iterations";
    case box_qp::Status::NumericalError:
      return "numerical_error";
    case box_qp::Status::InvalidData:
      return "invalid_data";
  }
  return "invalid_data";
}

constexpr char elastic_band_status_doc[] =
    "elastic_band_status(path, max_deviation, elastic_band_type)\n--\n\n"
    "The solver's outcome of the elastic band on the path, as a name.";

Ref elastic_band_status(const Args<elastic_band_status_doc>& args) {
  const PathArgument path = args.get<"path">(as_path);
  const double max_deviation = args.get<"max_deviation">(as_float);
  const tg::ElasticBandMethod method = args.get<"elastic_band_type">(as_elastic_band);
  box_qp::Status status;
  path->smoothed_path_elastic_band(max_deviation, method, &status);
  return Ref::check(PyUnicode_FromString(status_name(status)));
}

}  // namespace

std::vector<PyMethodDef> native_explain_functions() {
  return {function_def<native_module_name, &elastic_band_status>()};
}

}  // namespace tg::py

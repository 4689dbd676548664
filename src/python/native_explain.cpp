// trackgeom.explain: why an operation gave no result.
#include "path2d/smoothing/qp_solver.hpp"
#include "python/native_module.hpp"
#include "python/path_argument.hpp"
#include "python/selectors_class.hpp"

namespace tg::py {
namespace {

// Maps each qp::Status to the lowercase name returned to Python. The return after the switch
// handles a value outside the listed enumerators and reports it as "unsolved".
const char* status_name(qp::Status status) {
  switch (status) {
    case qp::Status::Solved:
      return "solved";
    case qp::Status::Unsolved:
      return "unsolved";
    case qp::Status::PrimalInfeasible:
      return "primal_infeasible";
    case qp::Status::DualInfeasible:
      return "dual_infeasible";
    case qp::Status::MaxIterations:
      return "max_iterations";
    case qp::Status::NumericalError:
      return "numerical_error";
    case qp::Status::InvalidData:
      return "invalid_data";
  }
  return "unsolved";
}

constexpr char elastic_band_status_doc[] =
    "elastic_band_status(path, max_deviation, elastic_band_type)\n--\n\n"
    "The solver's outcome of the elastic band on the path, as a name.";

Ref elastic_band_status(const Args<elastic_band_status_doc>& args) {
  const PathArgument path = args.get<"path">(as_path);
  const double max_deviation = args.get<"max_deviation">(as_float);
  const tg::ElasticBandMethod method = args.get<"elastic_band_type">(as_elastic_band);
  // Starts as Unsolved, so "unsolved" is reported if the smoothing call never writes a status.
  qp::Status status = qp::Status::Unsolved;
  // The smoothed path is discarded; only the status written through the pointer is used.
  path->smoothed_path_elastic_band(max_deviation, method, &status);
  return Ref::check(PyUnicode_FromString(status_name(status)));
}

}  // namespace

std::vector<PyMethodDef> native_explain_functions() {
  return {function_def<native_module_name, &elastic_band_status>()};
}

}  // namespace tg::py

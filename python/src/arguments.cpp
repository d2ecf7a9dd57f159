// Whole numbers from Python.
#include "arguments.h"

namespace py = pybind11;

namespace talcore_python {

int64_t WholeNumber(const py::handle& value, const std::string& what, int64_t low, int64_t high) {
  // Python's bool is a subclass of int, so True would pass the first test; the second one turns it
  // away.
  if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value))
    throw py::type_error(what + " must be a whole number, not " +
                         std::string(py::str(value.get_type().attr("__name__"))));
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  // A value beyond 64 bits comes back as -1 with overflow set, and -1 may lie in the range, so the
  // range test alone would not do.
  if (overflow != 0 || number < low || number > high)
    throw py::value_error(what + " must be " + std::to_string(low) + " to " + std::to_string(high) +
                          ", not " + std::string(py::str(value)));
  return number;
}

}  // namespace talcore_python

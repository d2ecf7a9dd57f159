// talcore.Error.
#include "errors.h"

#include <pybind11/eval.h>

#include "setup/status_texts.h"
#include "talcore.h"

namespace py = pybind11;

namespace talcore_python {

// Takes a failed status to Python in two stages: Check throws it as a C++ StatusError, and the
// translator registered by DefineError turns that into talcore.Error once it leaves a bound
// function. The Python class must exist before its handle is taken.
void Check(int32_t status, const std::string& what) {
  if (status == OC_SUCCESS) return;
  throw StatusError(
      what + ": " + capture::StatusMeaning(status) + " (status " + std::to_string(status) + ")",
      status);
}

void DefineError(py::module_& module) {
  py::exec(R"(
class Error(Exception):
    """A call the camera or the library refused.

    ``status`` holds the library's status: 1 the camera or the library failed (no camera
    open, a transfer failed or timed out), 3 control not handled, 4 value out of range,
    5 value outside the accepted set, 7 not possible in the camera's current state, 8 buffer
    too small, 16 no camera found, 17 the camera is held by another program.
    """

    def __init__(self, message, status):
        super().__init__(message)
        self.status = status
)",
           module.attr("__dict__"));
  // Lives as long as the interpreter: the translator below may run until it ends.
  static py::handle errorType = py::object(module.attr("Error")).release();
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const StatusError& e) {
      // Made without calling the class, whose __init__ is Python code: a thread running Python
      // code may be stopped by the interpreter's exit, here with C++ frames below it.
      auto* type = reinterpret_cast<PyTypeObject*>(errorType.ptr());
      const py::tuple arguments = py::make_tuple(e.what());
      const py::object error =
          py::reinterpret_steal<py::object>(type->tp_new(type, arguments.ptr(), nullptr));
      if (!error) return;  // tp_new set its own error (out of memory)
      error.attr("status") = e.Status();
      PyErr_SetObject(errorType.ptr(), error.ptr());
    }
  });
}

}  // namespace talcore_python

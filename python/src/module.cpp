// The Python module `talcore`.
#include <pybind11/pybind11.h>

#include "camera.h"
#include "dict_types.h"
#include "errors.h"

namespace py = pybind11;

PYBIND11_MODULE(talcore, module) {
  module.doc() = R"(The Orvanta biometric camera from Python.

    import talcore
    with talcore.Camera() as cam:
        cam.source = "iris"
        img = cam.capture_array(format="gray8")
        iris = cam.capture_iris(eyes="both", timeout=20.0)

Pictures are NumPy arrays, top row first, colour in BGR order. Every status the library
returns other than success raises talcore.Error.)";
  module.attr("__version__") = TALCORE_PYTHON_VERSION;
  // The error class comes first, so that StatusError's translator is registered before the
  // camera's functions are defined. DefineError and DefineDictTypes both run Python source in the
  // module's dict, which is how their classes become attributes of talcore.
  talcore_python::DefineError(module);
  talcore_python::DefineDictTypes(module);
  talcore_python::DefineCamera(module);
}

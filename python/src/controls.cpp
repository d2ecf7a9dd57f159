// Controls by name: the table talctl uses, read the way each control's kind reads.
#include "controls.h"

#include <pybind11/stl.h>

#include <limits>
#include <vector>

#include "arguments.h"
#include "camera.h"
#include "errors.h"
#include "setup/control_table.h"
#include "setup/control_value.h"

namespace py = pybind11;

namespace talcore_python {

namespace {

const capture::ControlInfo& Find(const std::string& name) {
  const capture::ControlInfo* control = capture::FindControl(name);
  if (!control) throw py::key_error("no control named '" + name + "'");
  return *control;
}

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const capture::ControlInfo& control : capture::Controls()) names.emplace_back(control.name);
  return names;
}

}  // namespace

py::object Controls::Get(const std::string& name) {
  const capture::ControlInfo& control = Find(name);
  capture::ControlValue value;
  const int32_t status = camera_.Run([&](LibraryCamera& library, capture::ViewerSettings&) {
    return capture::ReadControl(library, control, value);
  });
  Check(status, "reading '" + name + "'");
  if (value.isText) return py::str(value.text);
  return py::int_(value.number);
}

void Controls::Set(const std::string& name, const py::object& value) {
  const capture::ControlInfo& control = Find(name);
  const int64_t number =
      WholeNumber(value, "the value of '" + name + "'", std::numeric_limits<int32_t>::min(),
                  std::numeric_limits<int32_t>::max());
  const int32_t status = camera_.Run([&](LibraryCamera& library, capture::ViewerSettings&) {
    return library.SetControl(control.id, static_cast<int32_t>(number));
  });
  Check(status, "setting '" + name + "' to " + std::to_string(number));
}

void DefineControls(py::module_& module) {
  py::class_<Controls>(module, "Controls",
                       "The selected camera's controls by name (see Camera.controls).")
      .def("__getitem__", &Controls::Get)
      .def("__setitem__", &Controls::Set)
      .def("__iter__", [](const Controls&) { return py::iter(py::cast(Names())); })
      .def("__len__", [](const Controls&) { return capture::Controls().size(); })
      .def("__contains__",
           [](const Controls&, const std::string& name) {
             return capture::FindControl(name) != nullptr;
           })
      .def("keys", [](const Controls&) { return Names(); });
}

}  // namespace talcore_python

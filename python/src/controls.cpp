// Controls by name: the table talctl uses, read the way each control's kind reads, written
// only within the range the table gives.
#include "controls.h"

#include <pybind11/stl.h>

#include <limits>
#include <optional>
#include <vector>

#include "arguments.h"
#include "camera.h"
#include "errors.h"
#include "setup/control_table.h"
#include "setup/control_value.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace talcore_python {

namespace {

// Get, Set and Info all look the name up here first, so an unknown name raises KeyError, as a dict
// does, before the camera is asked for anything.
const capture::ControlInfo& Find(const std::string& name) {
  const capture::ControlInfo* control = capture::FindControl(name);
  if (!control) throw py::key_error("no control named '" + name + "'");
  return *control;
}

// The controls a mapping's keys, items and values cover: those that can be read without
// changing the camera. The others are still read and written by name.
bool Listed(const capture::ControlInfo& control) {
  return (control.access & capture::kRead) && !control.readChangesCamera;
}

// Keeps the table's order. Iteration, len() and keys() all use this list, and Items() applies the
// same filter in the same order, so names and values line up.
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const capture::ControlInfo& control : capture::Controls()) {
    if (Listed(control)) names.emplace_back(control.name);
  }
  return names;
}

}  // namespace

// Each value is a separate Get() with its own camera_.Run, so the list is not a snapshot of one
// moment: a control can change between two reads. The first read that fails throws, and the values
// already read are dropped.
py::list Controls::Items() {
  py::list items;
  for (const capture::ControlInfo& control : capture::Controls()) {
    if (Listed(control)) items.append(py::make_tuple(control.name, Get(control.name)));
  }
  return items;
}

py::dict Controls::Info(const std::string& name) {
  const capture::ControlInfo& control = Find(name);
  const capture::ValueRange& range = control.range;
  // The default depends on the selected source, so the same control can give another answer after
  // the source changes.
  const std::optional<int32_t> fallback = capture::DefaultValue(control, camera_.SourceId());
  // Minimum, maximum and step are None together when the table knows no range, so its placeholder
  // numbers never reach Python. Both arms are wrapped in py::object because a conditional needs
  // one type.
  const auto known = [&range](int32_t value) {
    return range.Known() ? py::object(py::int_(value)) : py::object(py::none());
  };
  return py::dict("id"_a = control.id, "readable"_a = bool(control.access & capture::kRead),
                  "writable"_a = bool(control.access & capture::kWrite),
                  "text"_a = control.kind != capture::ValueKind::kNumber,
                  "minimum"_a = known(range.minimum), "maximum"_a = known(range.maximum),
                  "step"_a = known(range.step),
                  "default"_a = fallback ? py::object(py::int_(*fallback)) : py::object(py::none()),
                  "listed"_a = Listed(control));
}

py::object Controls::Get(const std::string& name) {
  const capture::ControlInfo& control = Find(name);
  if (!(control.access & capture::kRead)) throw py::value_error("'" + name + "' is write-only");
  capture::ControlValue value;
  // The lambda fills a plain C++ value and makes no Python object, because Run does its work
  // without the GIL. The conversion to str or int waits until Run has returned.
  const int32_t status = camera_.Run([&](LibraryCamera& library, capture::ViewerSettings&) {
    return capture::ReadControl(library, control, value);
  });
  // Throws on a failed read, so value is converted only after a successful one.
  Check(status, "reading '" + name + "'");
  if (value.isText) return py::str(value.text);
  return py::int_(value.number);
}

void Controls::Set(const std::string& name, const py::object& value) {
  const capture::ControlInfo& control = Find(name);
  if (!(control.access & capture::kWrite)) throw py::value_error("'" + name + "' is read-only");
  // The int32 limits given here make the narrowing cast in the lambda below lossless; the wider
  // type only carries the number through the checks and messages.
  const int64_t number =
      WholeNumber(value, "the value of '" + name + "'", std::numeric_limits<int32_t>::min(),
                  std::numeric_limits<int32_t>::max());
  // Refused before any transfer: the library writes most controls through unchecked.
  if (const std::string refusal = capture::WriteRefusal(control, number); !refusal.empty())
    throw py::value_error("'" + name + "' " + refusal + ", not " + std::to_string(number));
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
      .def("__len__", [](const Controls&) { return Names().size(); })
      .def("__contains__",
           [](const Controls&, const std::string& name) {
             // An unknown name is simply False here, where Find() would throw. An unlisted control
             // is False too, although controls[name] may still read it.
             const capture::ControlInfo* control = capture::FindControl(name);
             return control && Listed(*control);
           })
      .def("keys", [](const Controls&) { return Names(); })
      .def("items", &Controls::Items, "(name, value) of every listed control, read now.")
      .def(
          "values",
          [](Controls& controls) {
            // Taken from Items(), so values come in the order of keys(); index 1 of each pair is
            // the value.
            py::list values;
            for (const py::handle item : controls.Items()) values.append(item[py::int_(1)]);
            return values;
          },
          "The value of every listed control, read now.")
      .def(
          "info", &Controls::Info, "name"_a,
          R"(What is known of a control without asking the camera, as a dict: id, readable, writable,
text (its value reads as a str), minimum, maximum and step of the values it takes, and default
on the selected camera (None where the camera or the viewer's controls dialog defines none),
and listed (whether keys(), items() and dict(controls) include it).)");
}

}  // namespace talcore_python

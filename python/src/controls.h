// Camera.controls: the selected camera's controls as a mapping from names to values.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace talcore_python {

class Camera;

class Controls {
 public:
  explicit Controls(Camera& camera) : camera_(camera) {}
  pybind11::object Get(const std::string& name);
  void Set(const std::string& name, const pybind11::object& value);
  pybind11::list Items();
  pybind11::dict Info(const std::string& name);

 private:
  Camera& camera_;
};

void DefineControls(pybind11::module_& module);

}  // namespace talcore_python

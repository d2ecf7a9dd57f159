// The library's statuses as Python's talcore.Error, with the status kept on the exception.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace talcore_python {

// A status other than OC_SUCCESS on its way to Python.
class StatusError : public std::runtime_error {
 public:
  StatusError(const std::string& message, int32_t status)
      : std::runtime_error(message), status_(status) {}
  int32_t Status() const { return status_; }

 private:
  int32_t status_;
};

// Throws "<what>: <meaning of status> (status N)" for any status but OC_SUCCESS.
void Check(int32_t status, const std::string& what);

// Defines talcore.Error and the translation of StatusError into it.
void DefineError(pybind11::module_& module);

}  // namespace talcore_python

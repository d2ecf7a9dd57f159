// Whole numbers from Python, of any size, checked against their range before C++ sees them.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

namespace talcore_python {

// The int `value` when it lies in [low, high]: TypeError "<what> must be a whole number" for
// anything else than an int (bool included), ValueError "<what> must be <low> to <high>, not
// <value>" otherwise, also for one too large for 64 bits.
int64_t WholeNumber(const pybind11::handle& value, const std::string& what, int64_t low,
                    int64_t high);

}  // namespace talcore_python

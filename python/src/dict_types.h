// The dicts the module hands out, named as typing.TypedDict classes so that programs can
// annotate with them (talcore.Metadata, talcore.EyeFigures, ...); the values are plain dicts.
#pragma once

#include <pybind11/pybind11.h>

namespace talcore_python {

void DefineDictTypes(pybind11::module_& module);

}  // namespace talcore_python

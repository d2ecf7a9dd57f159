// The module's TypedDict classes; talcore.pyi declares the same.
#include "dict_types.h"

#include <pybind11/eval.h>

namespace talcore_python {

// Runs once, while the module is being imported. These classes only describe dicts built
// elsewhere: Stamped() for Metadata, Controls::Info for ControlInfo, Figures() for EyeFigures and
// Quality() for EyeQuality. Nothing compares the two at run time, so a key added or renamed there
// must be changed here by hand.
void DefineDictTypes(pybind11::module_& module) {
  // Executed in the module's own dict, which makes each class an attribute of talcore. The typing
  // imports have underscored names and are deleted last, after the classes that use them.
  pybind11::exec(R"(
from typing import Optional as _Optional, TypedDict as _TypedDict


class Metadata(_TypedDict):
    """Picture.metadata: what the camera said when the picture was taken."""
    frame_number: int
    timestamp: float
    wall_clock: float
    distance_mm: int
    ready: _Optional[bool]


class ControlInfo(_TypedDict):
    """Controls.info(name): what is known of a control without asking the camera."""
    id: int
    readable: bool
    writable: bool
    text: bool
    minimum: _Optional[int]
    maximum: _Optional[int]
    step: _Optional[int]
    default: _Optional[int]
    listed: bool


class EyeFigures(_TypedDict):
    """IrisCapture.results[eye]: what the library found."""
    distance_score: int
    saturation_percent: int
    dynamic_range: int
    mean_level: int
    usable_range: int
    pupil_radius: int
    iris_radius: int
    pupil: tuple[int, int]
    crop: tuple[int, int]


class EyeQuality(_TypedDict):
    """IrisCapture.quality[eye]: the eye's quality figures."""
    measured: bool
    overall: int
    usable_area: float
    iris_sclera_contrast: float
    iris_pupil_contrast: float
    pupil_circularity: float
    grey_scale_utilisation: float
    iris_radius: float
    pupil_dilation: float
    concentricity: float
    margin_adequacy: float
    sharpness: float


del _Optional, _TypedDict
)",
                 module.attr("__dict__"));
}

}  // namespace talcore_python

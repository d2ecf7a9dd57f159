"""The Orvanta biometric camera from Python: pictures as C-contiguous NumPy arrays, top row
first, colour in BGR order. Every status the library returns other than success raises
talcore.Error."""
from types import TracebackType
from typing import Any, Iterator, Literal, Optional, TypedDict

import numpy as np
import numpy.typing as npt

__version__: str

CaptureFormat = Literal["bgr24", "gray8", "rgb565", "yuyv"]
DecodeFormat = Literal["bgr24", "gray8", "rgb565", "yuyv", "bgrx32"]
Size = tuple[int, int]  # (width, height)
Eyes = Literal["both", "right", "left"]
RecordType = Literal["vga", "cropped"]
RecordFormat = Literal["jp2", "png", "raw"]

class Error(Exception):
    """A call the camera or the library refused; status holds the library's status
    (16 no camera found, 17 held by another program, ...)."""

    status: int
    def __init__(self, message: str, status: int) -> None: ...

# The module's TypedDict classes: the dicts it hands out, by name.
class Metadata(TypedDict):
    frame_number: int
    timestamp: float  # time.monotonic()'s clock
    wall_clock: float  # time.time()'s clock
    distance_mm: int
    ready: Optional[bool]  # None on the face camera

class ControlInfo(TypedDict):
    id: int
    readable: bool
    writable: bool
    text: bool
    minimum: Optional[int]
    maximum: Optional[int]
    step: Optional[int]
    default: Optional[int]
    listed: bool

class EyeFigures(TypedDict):
    distance_score: int
    saturation_percent: int
    dynamic_range: int
    mean_level: int
    usable_range: int
    pupil_radius: int
    iris_radius: int
    pupil: tuple[int, int]  # relative to the crop's top-left corner
    crop: tuple[int, int]

class EyeQuality(TypedDict):
    measured: bool
    overall: int  # 0-100, 255 when not measured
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

class Picture(np.ndarray[Any, np.dtype[Any]]):
    """A picture from the camera: the array with what the camera said when it was taken;
    arrays made from it have metadata None."""

    metadata: Optional[Metadata]

class Controls:
    """The selected camera's controls by the names talctl uses."""

    def __getitem__(self, name: str) -> int | str: ...
    def __setitem__(self, name: str, value: int) -> None: ...
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int: ...
    def __contains__(self, name: object) -> bool: ...
    def keys(self) -> list[str]: ...
    def items(self) -> list[tuple[str, int | str]]: ...
    def values(self) -> list[int | str]: ...
    def info(self, name: str) -> ControlInfo: ...

class Frames:
    """The live preview's frames; one iterator at a time per camera."""

    def __iter__(self) -> Frames: ...
    def __next__(self) -> Picture: ...

class IrisCapture:
    """The eyes of one automatic iris capture."""

    @property
    def right(self) -> Optional[npt.NDArray[np.uint8]]: ...
    @property
    def left(self) -> Optional[npt.NDArray[np.uint8]]: ...
    @property
    def complete(self) -> bool: ...
    @property
    def results(self) -> dict[str, Optional[EyeFigures]]: ...
    @property
    def quality(self) -> dict[str, Optional[EyeQuality]]: ...
    @property
    def record(self) -> bytes: ...
    def save(self, folder: str, record: bool = False) -> list[str]: ...

class Camera:
    """The first Orvanta camera found, opened as the viewer opens it; one per process."""

    def __init__(self) -> None: ...
    def close(self) -> None: ...
    @property
    def closed(self) -> bool: ...
    def __enter__(self) -> Camera: ...
    def __exit__(
        self,
        kind: Optional[type[BaseException]],
        value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> Literal[False]: ...
    @property
    def info(self) -> dict[str, str | int | tuple[int, int]]: ...
    source: Literal["iris", "face"]
    @property
    def controls(self) -> Controls: ...
    def capture_array(self, format: CaptureFormat = "bgr24", size: Optional[Size] = None) -> Picture: ...
    def frames(
        self, format: CaptureFormat = "gray8", size: Optional[Size] = None, count: Optional[int] = None
    ) -> Frames: ...
    def capture_iris(
        self,
        eyes: Eyes = "both",
        timeout: float = 20.0,
        record_type: RecordType = "vga",
        record_format: RecordFormat = "jp2",
    ) -> IrisCapture: ...

def decompress_mjpg(
    data: bytes | bytearray | memoryview | npt.NDArray[np.uint8],
    format: DecodeFormat = "bgr24",
    size: Optional[Size] = None,
) -> Picture: ...

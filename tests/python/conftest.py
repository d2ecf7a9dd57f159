"""Test support: real orvanta-vcam processes in a private device folder that this process's
library searches (TALCORE_DEVICE_DIR, set before the module is imported)."""
import os
import sys
import tempfile

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from vcam_process import Vcam  # noqa: E402

_device_dir = tempfile.mkdtemp(prefix="talcore-python-")  # private: mode 0700
os.environ["TALCORE_DEVICE_DIR"] = _device_dir


@pytest.fixture
def start_vcam():
    started = []

    def start(*options, name="vcam0", folder=_device_dir):
        camera = Vcam(folder, *options, name=name)
        started.append(camera)
        return camera

    yield start
    for camera in started:
        camera.stop()


@pytest.fixture
def vcam(start_vcam):
    """A camera with a subject standing still in its focus zone."""
    return start_vcam("--scenario", "static")


@pytest.fixture
def cam(vcam):
    import talcore
    with talcore.Camera() as camera:
        yield camera

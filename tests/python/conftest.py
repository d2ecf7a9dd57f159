"""Test support: real orvanta-vcam processes in a private device folder that this process's
library searches (TALCORE_DEVICE_DIR, set before the module is imported)."""
import json
import os
import subprocess
import tempfile

import pytest

VCAM = os.environ["ORVANTA_VCAM"]
_device_dir = tempfile.mkdtemp(prefix="talcore-python-")  # private: mode 0700
os.environ["TALCORE_DEVICE_DIR"] = _device_dir


class Vcam:
    """One virtual camera, started with extra options; stopped when the test ends."""

    def __init__(self, *options, name="vcam0", folder=_device_dir):
        self.folder, self.name = folder, name
        self.process = subprocess.Popen(
            [VCAM, "--dir", folder, "--name", name, *options],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        line = self.process.stdout.readline()
        assert line.startswith("ready "), f"orvanta-vcam did not start: {line!r}"

    def ctl(self, *command):
        return subprocess.run([VCAM, "ctl", "--dir", self.folder, "--name", self.name, *command],
                              check=True, capture_output=True, text=True).stdout

    def state(self):
        return json.loads(self.ctl("state"))

    def control_transfers(self):
        counts = self.state()["counts"]
        return sum(c["reads"] + c["writes"] for channel in counts.values() for c in channel.values())

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


@pytest.fixture
def start_vcam():
    started = []

    def start(*options, **where):
        camera = Vcam(*options, **where)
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

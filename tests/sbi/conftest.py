"""Test support: a real orvanta-vcam and a real talsbi per test, in a private device folder and
key folder, talsbi on a free port of the standard's range (several suites may run at once)."""
import os
import random
import select
import signal
import socket
import subprocess
import sys
import tempfile

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from vcam_process import Vcam  # noqa: E402

TALSBI = os.environ["TALSBI"]
TALCTL = os.environ["TALCTL"]


class SerialVcam(Vcam):
    """A virtual camera with a serial number of its own, so that a scan of the port range finds
    this test's service among any others."""

    def __init__(self, folder, *options, name="vcam0"):
        self.serial = f"SBI-{random.randrange(16**8):08X}"
        super().__init__(folder, "--serial", self.serial, *options, name=name)


def free_port():
    """A port of 4501-4600 that nobody listens on now."""
    for port in random.sample(range(4501, 4601), 100):
        with socket.socket() as probe:
            # As the service binds: a port whose earlier connections linger in TIME_WAIT is free.
            probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                probe.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    raise RuntimeError("no free port in 4501-4600")


class Talsbi:
    def __init__(self, device_dir, keys, *options, port="free"):
        self.log = tempfile.TemporaryFile(mode="w+")
        environment = dict(os.environ, TALCORE_DEVICE_DIR=device_dir)
        for attempt in range(5):  # another suite may take the port between probe and bind
            arguments = [TALSBI, "--keys", keys, *options]
            if port == "free":
                arguments += ["--port", str(free_port())]
            self.process = subprocess.Popen(arguments, stdout=subprocess.PIPE, stderr=self.log,
                                            text=True, env=environment)
            ready, _, _ = select.select([self.process.stdout], [], [], 20)
            line = self.process.stdout.readline() if ready else ""
            if line.startswith("listening on http://127.0.0.1:"):
                self.port = int(line.rsplit(":", 1)[1].strip("/\n"))
                return
            self.process.wait(timeout=10)
        raise AssertionError(f"talsbi did not start: {self.stderr()}")

    def stderr(self):
        self.log.seek(0)
        return self.log.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            return self.process.wait(timeout=15)
        return self.process.returncode


@pytest.fixture
def folders():
    with tempfile.TemporaryDirectory(prefix="talsbi-test-") as root:
        devices, keys = os.path.join(root, "devices"), os.path.join(root, "keys")
        os.mkdir(devices, 0o700)
        os.mkdir(keys, 0o700)
        yield devices, keys


@pytest.fixture
def start_vcam(folders):
    started = []

    def start(*options):
        camera = SerialVcam(folders[0], *options)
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
def start_talsbi(folders):
    started = []

    def start(*options, **kwargs):
        service = Talsbi(*folders, *options, **kwargs)
        started.append(service)
        return service

    yield start
    for service in started:
        assert service.stop() == 0, service.stderr()


@pytest.fixture
def sbi(vcam, start_talsbi):
    return start_talsbi()

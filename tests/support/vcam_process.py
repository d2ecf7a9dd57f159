"""A real orvanta-vcam process for the Python-driven suites: started in a device folder with
extra options, its operator channel, stopped when the test ends."""
import json
import os
import subprocess

VCAM = os.environ["ORVANTA_VCAM"]


class Vcam:
    """One virtual camera in `folder`; ready once it has said so on its standard output."""

    def __init__(self, folder, *options, name="vcam0"):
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

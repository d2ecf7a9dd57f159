"""Threads, closing and the program's exit: each scenario runs in a program of its own under a
watchdog, so that a deadlock or an abort fails the test instead of hanging the run."""
import os
import subprocess
import sys
import textwrap
import time

import pytest

import talcore

WATCHDOG = 20  # seconds: each scenario needs a few


def run_program(source):
    """Runs `source` in a new interpreter with this test's module and cameras; returns it
    finished, or fails the test when it is still running at the watchdog's time."""
    try:
        return subprocess.run([sys.executable, "-c", textwrap.dedent(source)], env=os.environ,
                              capture_output=True, text=True, timeout=WATCHDOG)
    except subprocess.TimeoutExpired as hung:
        pytest.fail(f"the program hung (killed after {WATCHDOG} s): {hung.stdout!r} {hung.stderr!r}")


def lights_of(vcam):
    state = vcam.state()
    return {"infrared": state["irComposite"], "led": state["led"]}


def test_freeing_a_closed_camera_while_another_thread_captures(start_vcam):
    start_vcam("--scenario", "absent")  # no subject: the capture waits its whole time
    finished = run_program("""
        import threading, time, talcore
        first = talcore.Camera()
        first.close()
        cam = talcore.Camera()
        worker = threading.Thread(target=lambda: cam.capture_iris(timeout=3))
        worker.start()
        time.sleep(0.5)
        del first  # its destructor runs here, while the capture holds the library
        print("freed", flush=True)
        worker.join()
        cam.close()
    """)
    assert finished.returncode == 0, finished.stderr
    assert finished.stdout == "freed\n"


@pytest.mark.parametrize("work", [
    "cam.capture_iris(timeout=30)",
    "[f for f in cam.frames()]",
    "while True: cam.controls['brightness']",
])
def test_exiting_while_a_daemon_thread_uses_the_camera(start_vcam, work):
    vcam = start_vcam("--scenario", "absent")
    finished = run_program(f"""
        import threading, time, talcore
        cam = talcore.Camera()
        def work():
            {work}
        threading.Thread(target=work, daemon=True).start()
        time.sleep(0.5)
        print("leaving", flush=True)
    """)
    assert finished.returncode == 0, finished.stderr
    assert "terminate" not in finished.stderr and finished.stdout == "leaving\n"
    assert lights_of(vcam) == {"infrared": 0, "led": 0}
    assert not vcam.state()["hostHeld"]


@pytest.mark.parametrize("wait", [lambda cam: cam.capture_iris(timeout=8),
                                  lambda cam: [f for f in cam.frames()]])
def test_closing_from_another_thread_ends_a_running_wait(start_vcam, wait):
    import threading
    vcam = start_vcam("--scenario", "absent")
    cam = talcore.Camera()
    outcome = []

    def run():
        try:
            wait(cam)
        except talcore.Error as error:
            outcome.append(error)

    worker = threading.Thread(target=run)
    worker.start()
    time.sleep(0.5)
    started = time.monotonic()
    cam.close()
    closed_after = time.monotonic() - started
    worker.join(timeout=WATCHDOG)
    assert not worker.is_alive()
    assert closed_after < 1.0  # a frame interval, not the capture's own time
    assert len(outcome) == 1 and "closed" in str(outcome[0])
    assert not vcam.state()["hostHeld"]

"""talcore.Camera against real virtual cameras: identity, controls by name, wrong arguments,
and the statuses a program meets (no camera, a camera held by another program)."""
import os
import subprocess
import sys
import textwrap

import pytest

import talcore


def test_info_is_what_the_camera_says(start_vcam):
    start_vcam("--serial", "PY-7", "--iris-sensor", "2560x1920", "--face-sensor", "1280x960",
               "--nominal-distance", "280")
    with talcore.Camera() as cam:
        info = cam.info
    assert info["serial_number"] == "PY-7"
    assert info["product"] == "Orvanta Virtual Camera"
    assert (info["vendor_id"], info["product_id"]) == (0x1209, 0x0001)
    assert info["iris_sensor"] == (2560, 1920)
    assert info["face_sensor"] == (1280, 960)
    assert info["nominal_distance_mm"] == 280
    assert all(info[k].count(".") == 1 for k in ("hardware_version", "firmware_version"))


def test_controls_by_name(cam, vcam):
    names = list(cam.controls)
    assert len(names) == len(cam.controls) and "brightness" in names and "ir-illumination" in names
    cam.controls["brightness"] = 150
    assert cam.controls["brightness"] == 150
    assert vcam.state()["registers"]["0"]  # the camera answered on the iris channel
    assert cam.controls["product-w"] == "Orvanta Virtual Camera"
    assert cam.controls["product-a"] == "Orvanta Virtual Camera"
    cam.source = "face"
    assert cam.source == "face"
    assert cam.controls["video-source"] == 1
    with pytest.raises(talcore.Error) as refused:
        cam.controls["format"] = 3  # not a format the camera knows
    assert refused.value.status == 5 and "format" in str(refused.value)


def test_controls_as_a_mapping_with_their_ranges(cam, vcam):
    values = dict(cam.controls)
    assert values["brightness"] == 125 and values["product-w"] == "Orvanta Virtual Camera"
    assert "play-audio" not in values and "capture-button" not in values  # write-only; a read clears
    assert [name for name, _ in cam.controls.items()] == list(values) == cam.controls.keys()
    assert len(cam.controls.values()) == len(values)
    assert cam.controls.info("auto-acquire-hold-time") == {
        "id": 134, "readable": True, "writable": True, "text": False, "minimum": 0,
        "maximum": 3000, "step": 10, "default": 400, "listed": True}
    assert cam.controls.info("max-width")["minimum"] is None
    assert cam.controls.info("capture-button")["listed"] is False
    before = vcam.control_transfers()
    for name, value, words in (("brightness", 9999, "takes 0 to 250, not 9999"),
                               ("brightness", -5, "takes 0 to 250"),
                               ("auto-acquire-hold-time", 405, "in steps of 10"),
                               ("rotation", 45, "0 to 270 in steps of 90"),
                               ("distance", 5, "read-only")):
        with pytest.raises(ValueError, match=words):
            cam.controls[name] = value
    with pytest.raises(ValueError, match="write-only"):
        cam.controls["play-audio"]
    assert vcam.control_transfers() == before  # refused before any transfer
    cam.controls["brightness"] = 250
    assert cam.controls["brightness"] == 250


@pytest.mark.parametrize("call, error, words", [
    (lambda c: c.controls["no-such-control"], KeyError, "no-such-control"),
    (lambda c: c.controls.__setitem__("brightness", "150"), TypeError, "brightness"),
    (lambda c: c.controls.__setitem__("brightness", 2**40), ValueError, "brightness"),
    (lambda c: setattr(c, "source", "nose"), ValueError, "source"),
    (lambda c: c.capture_array(format="png"), ValueError, "format"),
    (lambda c: c.capture_array(size=(640, 0)), ValueError, "size"),
    (lambda c: c.capture_array(size="640x480"), TypeError, "size"),
    (lambda c: c.capture_array(size=(640.0, 480)), TypeError, "size"),
    (lambda c: c.capture_array(size=(9000, 9000)), ValueError, "at most 2560x1920"),
    (lambda c: c.capture_array(size=(319, 240)), ValueError, "even width"),
    (lambda c: next(c.frames(size=(320, 99999))), ValueError, "size"),
    (lambda c: c.frames(count=-1), ValueError, "count"),
    (lambda c: c.frames(format="bgrx32"), ValueError, "format"),
    (lambda c: c.capture_iris(eyes="third"), ValueError, "eyes"),
    (lambda c: c.capture_iris(timeout=0), ValueError, "timeout"),
    (lambda c: c.capture_iris(timeout=float("nan")), ValueError, "timeout"),
    (lambda c: c.capture_iris(timeout=1e30), ValueError, "timeout"),
    (lambda c: c.capture_array(size=(10**30, 1)), ValueError, "size sides"),
    (lambda c: c.frames(count=2**70), ValueError, "count"),
    (lambda c: c.frames(count=1.5), TypeError, "count"),
    (lambda c: c.controls.__setitem__("brightness", 10**30), ValueError, "brightness"),
    (lambda c: c.controls.__setitem__("brightness", -10**30), ValueError, "brightness"),
])
def test_wrong_arguments_are_refused_before_the_camera_is_asked(cam, vcam, call, error, words):
    before = vcam.control_transfers()
    with pytest.raises(error) as raised:
        call(cam)
    assert words in str(raised.value)
    assert vcam.control_transfers() == before


def test_no_camera_and_a_closed_camera(start_vcam):
    with pytest.raises(talcore.Error) as none:
        talcore.Camera()
    assert none.value.status == 16
    start_vcam("--scenario", "static")
    cam = talcore.Camera()
    with pytest.raises(talcore.Error) as second:
        talcore.Camera()  # the library holds one camera per process
    assert second.value.status == 7
    cam.close()
    cam.close()
    assert cam.closed
    with pytest.raises(talcore.Error, match="closed"):
        cam.capture_array()
    with talcore.Camera() as again:  # closing let it go
        assert again.source == "iris"


def test_a_camera_held_by_another_program_raises_status_17(vcam):
    holder = subprocess.Popen(
        [sys.executable, "-c", textwrap.dedent("""
            import sys, talcore
            with talcore.Camera():
                print("holding", flush=True)
                sys.stdin.readline()
        """)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=os.environ)
    try:
        assert holder.stdout.readline() == "holding\n"
        with pytest.raises(talcore.Error) as held:
            talcore.Camera()
        assert held.value.status == 17
        assert "held by another program" in str(held.value)
    finally:
        holder.communicate("\n", timeout=20)
    with talcore.Camera():  # and free again once the other program let it go
        pass


def test_version_and_reprs(start_vcam):
    start_vcam("--serial", "PY-9", "--scenario", "absent")
    assert talcore.__version__.count(".") == 2
    with talcore.Camera() as cam:
        assert repr(cam) == "<talcore.Camera 'Orvanta Virtual Camera' serial PY-9, iris camera>"
        frames = cam.frames(format="gray8", size=(640, 180), count=5)
        next(frames)
        assert repr(frames) == "<talcore.Frames gray8 640x180, 1 of 5 taken, streaming>"
        del frames
        assert repr(cam.capture_iris(timeout=0.5)) == "<talcore.IrisCapture incomplete: no eye>"
    assert repr(cam) == "<talcore.Camera, closed>"


def test_help_reads_well():
    text = talcore.Camera.__doc__ + talcore.Camera.capture_array.__doc__
    assert "top row first" in text and "BGR" in text
    assert "status" in talcore.Error.__doc__

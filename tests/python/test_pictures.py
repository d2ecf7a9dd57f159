"""Pictures as arrays: each format's shape and orientation against the camera's ground truth
and the C API's own picture, the preview iterator, and the automatic iris capture."""
import ctypes
import os
import signal
import subprocess
import sys
import threading
import time
import tracemalloc

import numpy as np
import pytest

import talcore

OC_FORMAT_MJPG = 11
CONTROL = {"capture": 8, "format": 13, "window-width": 31, "window-height": 32,
           "source-width": 33, "source-height": 34}


def c_api():
    """The library the module uses, called directly: the same camera, the C picture."""
    return ctypes.CDLL("libtalcore.so.1")


def pupil_of(eye):
    return round(eye["x"]), round(eye["y"])


def test_each_format_is_top_row_first_with_its_shape(cam, vcam):
    shapes = {"bgr24": ((720, 2560, 3), np.uint8), "gray8": ((720, 2560), np.uint8),
              "rgb565": ((720, 2560), np.uint16), "yuyv": ((720, 2560, 2), np.uint8)}
    for name, (shape, dtype) in shapes.items():
        picture = cam.capture_array(format=name, size=(2560, 720))
        assert (picture.shape, picture.dtype) == (shape, dtype), name
        truth = vcam.state()["groundTruth"]
        for eye in ("rightEye", "leftEye"):
            x, y = pupil_of(truth[eye])
            level = picture[y, x] if picture.ndim == 2 else picture[y, x, 0]
            bright = picture[y + 150, x] if picture.ndim == 2 else picture[y + 150, x, 0]
            assert level < bright / 2, (name, eye)  # the pupil is dark where the truth puts it


def test_arrays_work_with_opencv_pillow_and_numpy_in_place(cam):
    import cv2
    from PIL import Image
    to_bgr = {"bgr24": None, "gray8": cv2.COLOR_GRAY2BGR, "rgb565": cv2.COLOR_BGR5652BGR,
              "yuyv": cv2.COLOR_YUV2BGR_YUYV}
    for name, conversion in to_bgr.items():
        picture = cam.capture_array(format=name, size=(640, 480))
        assert picture.flags.c_contiguous and picture.flags.writeable and picture.flags.owndata
        assert np.frombuffer(picture, np.uint8).size == picture.nbytes
        before = picture.copy()
        cv2.rectangle(picture, (10, 20), (100, 200), (255, 255, 255) if picture.ndim == 3 else 255, 3)
        assert (picture != before).any() and (picture[:, 200:] == before[:, 200:]).all(), name
        # OpenCV takes 16-bit pixels as two 8-bit channels
        pixels = picture.view(np.uint8).reshape(480, 640, 2) if name == "rgb565" else picture
        bgr = pixels if conversion is None else cv2.cvtColor(pixels, conversion)
        cv2.cvtColor(bgr, cv2.COLOR_BGR2RGB, dst=bgr)
        assert Image.fromarray(bgr).size == (640, 480), name
    gray = cam.capture_array(format="gray8", size=(640, 480))
    assert Image.fromarray(gray).mode == "L"
    for frame in cam.frames(format="bgr24", size=(640, 480), count=2):
        assert frame.flags.c_contiguous and frame.strides[0] == 640 * 3


def test_decoded_frames_equal_the_c_pictures_turned_top_row_first(cam):
    lib = c_api()
    width, height = 320, 240
    cam.source = "face"
    for control, value in (("format", OC_FORMAT_MJPG), ("window-width", width),
                           ("window-height", height), ("source-width", width),
                           ("source-height", height), ("capture", 2)):
        assert lib.OcSetControlValue(CONTROL[control], value, 4) == 0, control
    frame = ctypes.create_string_buffer(1 << 20)
    got = ctypes.c_uint32()
    assert lib.OcGetImage(frame, len(frame), ctypes.byref(got)) == 0
    data = frame.raw[:got.value]

    formats = {"bgrx32": (1, 4, True), "bgr24": (2, 3, True), "rgb565": (4, 2, True),
               "gray8": (6, 1, True), "yuyv": (7, 2, False)}
    for name, (code, pixel_bytes, bottom_up) in formats.items():
        ours = talcore.decompress_mjpg(data, format=name)
        size = width * height * pixel_bytes
        theirs = ctypes.create_string_buffer(size)
        assert lib.OcDecompressMjpg(theirs, size, data, len(data), code) == 0
        rows = np.frombuffer(theirs.raw, np.uint8).reshape(height, width * pixel_bytes)
        if bottom_up:
            rows = rows[::-1]
        assert ours.flags.c_contiguous
        assert np.array_equal(ours.view(np.uint8).reshape(rows.shape), rows)
        assert ours.shape[:2] == (height, width), name
    with pytest.raises(ValueError, match="size"):
        talcore.decompress_mjpg(data, size=(width + 2, height))
    with pytest.raises(talcore.Error):
        talcore.decompress_mjpg(data[:100] + bytes(400), size=(width, height))  # cut short


def frame_declaring(width, height):
    """A compressed frame's start: its start of image and a frame header declaring the size."""
    header = bytes([8]) + height.to_bytes(2, "big") + width.to_bytes(2, "big") + bytes([1, 1, 0x11, 0])
    return b"\xff\xd8\xff\xc0" + (len(header) + 2).to_bytes(2, "big") + header + bytes(200)


@pytest.mark.parametrize("width, height, words", [
    (65535, 65535, "larger than"),   # 16 GB as BGR: refused before anything is allocated
    (8192, 8192, "cannot hold"),     # 1 M blocks in 215 bytes
    (640, 480, "cannot hold"),
])
def test_a_frame_declaring_more_than_its_bytes_hold_is_refused_at_once(cam, width, height, words):
    frame = frame_declaring(width, height)
    tracemalloc.start()  # NumPy reports its arrays' memory to it
    try:
        with pytest.raises(ValueError, match=words):
            talcore.decompress_mjpg(frame, format="bgrx32")
        assert tracemalloc.get_traced_memory()[1] < 100_000  # nothing of the picture's size
    finally:
        tracemalloc.stop()


def test_the_preview_iterator(cam, vcam):
    frames = list(cam.frames(format="gray8", size=(640, 180), count=5))
    assert [f.shape for f in frames] == [(180, 640)] * 5
    assert all(f.mean() > 10 for f in frames)
    assert frames[0] is not frames[1] and not np.shares_memory(frames[0], frames[1])
    assert list(cam.frames(count=0)) == []
    face = next(iter(cam.frames(format="bgr24")))
    assert face.ndim == 3 and face.shape[2] == 3


def test_one_frames_iterator_at_a_time_shared_by_threads_in_turn(cam):
    first = cam.frames(format="gray8", size=(640, 180), count=3)
    next(first)
    for second in (cam.frames, lambda: cam.capture_iris(timeout=1)):
        with pytest.raises(talcore.Error, match="frames\\(\\) iterator") as refused:
            second()
        assert refused.value.status == 7
    assert len(list(first)) == 2  # undisturbed
    dropped = cam.frames()
    next(dropped)
    del dropped  # a dropped iterator lets the next one open, as an ended one does
    shared = cam.frames(format="gray8", size=(640, 180), count=40)
    taken, errors = [], []

    def read():
        try:
            taken.extend(shared)
        except Exception as error:  # noqa: BLE001 - reported below
            errors.append(error)

    readers = [threading.Thread(target=read) for _ in range(3)]
    for reader in readers:
        reader.start()
    for reader in readers:
        reader.join()
    assert errors == [] and len(taken) == 40


def test_pictures_carry_what_the_camera_said(cam, vcam):
    since, since_wall = time.monotonic(), time.time()
    frames = list(cam.frames(format="gray8", size=(640, 180), count=3))
    assert all(isinstance(f, talcore.Picture) and isinstance(f, np.ndarray) for f in frames)
    facts = [f.metadata for f in frames]
    assert [f["frame_number"] for f in facts] == [0, 1, 2]
    stamps = [f["timestamp"] for f in facts]
    assert since <= stamps[0] <= stamps[1] <= stamps[2] <= time.monotonic()
    assert since_wall <= facts[0]["wall_clock"] <= time.time()
    distance = vcam.state()["subject"]["distanceMm"]
    assert abs(facts[-1]["distance_mm"] - distance) <= 0.1 * distance
    assert all(isinstance(f["ready"], bool) for f in facts)  # the iris camera says
    assert frames[0][10:].metadata is None and frames[0].copy().metadata is None
    cam.source = "face"
    still = cam.capture_array(format="gray8")
    assert still.metadata["frame_number"] == 0 and still.metadata["ready"] is None
    assert still.metadata["timestamp"] > stamps[2]


def test_a_still_between_two_frames_of_an_open_iterator(cam):
    frames = cam.frames(format="gray8", size=(640, 180))
    before = next(frames)
    still = cam.capture_array(format="gray8", size=(2560, 720))
    after = next(frames)
    assert still.shape == (720, 2560) and still.mean() > 10
    assert before.shape == after.shape == (180, 640) and after.mean() > 10
    assert before.metadata["timestamp"] < still.metadata["timestamp"] < after.metadata["timestamp"]
    assert after.metadata["frame_number"] == 1


def test_iris_capture_on_a_steady_subject(cam, vcam):
    iris = cam.capture_iris(eyes="both", timeout=30)
    assert iris.complete
    truth = vcam.state()["groundTruth"]
    for side, eye in (("right", "rightEye"), ("left", "leftEye")):
        picture = getattr(iris, side)
        found = iris.results[side]
        assert picture.shape == (480, 640) and picture.dtype == np.uint8
        assert picture.flags.c_contiguous and picture.flags.writeable
        crop_x, crop_y = found["crop"]
        pupil_x, pupil_y = found["pupil"]
        assert abs(crop_x + pupil_x - truth[eye]["x"]) <= 3
        assert abs(crop_y + pupil_y - truth[eye]["y"]) <= 3
        assert picture[pupil_y, pupil_x] < 40  # top row first: the pupil where it was found
        quality = iris.quality[side]
        assert quality["measured"] and 0 < quality["overall"] <= 100
        assert abs(quality["iris_radius"] - truth[eye]["irisRadius"]) <= 0.03 * truth[eye]["irisRadius"]
        assert {"usable_area", "sharpness", "pupil_dilation", "grey_scale_utilisation"} <= quality.keys()
    record = iris.record
    assert record[:8] == b"IIR\x00020\x00"
    assert int.from_bytes(record[8:12], "big") == len(record)
    assert int.from_bytes(record[12:14], "big") == 2 and record[15] == 2  # two images, both eyes
    left_only = cam.capture_iris(eyes="left", timeout=30)
    assert left_only.right is None and left_only.results["right"] is None
    assert left_only.left is not None
    assert left_only.quality["right"] is None and left_only.record[15] == 1  # one eye


def test_saved_files_are_talctls(cam, tmp_path):
    iris = cam.capture_iris(timeout=30)
    paths = iris.save(str(tmp_path))
    assert [os.path.basename(p)[-9:] for p in paths] == ["Right.bmp", "_Left.bmp"]
    for path, picture in zip(paths, (iris.right, iris.left)):
        data = open(path, "rb").read()
        offset = int.from_bytes(data[10:14], "little")
        rows = np.frombuffer(data[offset:], np.uint8).reshape(480, 640)[::-1]
        assert np.array_equal(rows, picture)
    again = iris.save(str(tmp_path), record=True)  # a stem of its own, the record beside
    assert os.path.basename(again[0]).startswith(os.path.basename(paths[0])[:-10] + "-2_")
    assert open(again[2], "rb").read() == iris.record and again[2].endswith("-2.iir")
    with pytest.raises(ValueError, match="folder"):
        iris.save(str(tmp_path / "missing"))


def test_other_threads_run_while_a_capture_waits(start_vcam):
    start_vcam("--scenario", "absent")  # no subject: the capture waits its whole time
    counted = []
    stop = threading.Event()

    def count():
        while not stop.is_set():
            counted.append(1)
            time.sleep(0.001)

    with talcore.Camera() as cam:
        worker = threading.Thread(target=count)
        worker.start()
        iris = cam.capture_iris(timeout=1.5)
        stop.set()
        worker.join()
    assert not iris.complete and iris.right is None and iris.left is None
    assert len(counted) > 100


@pytest.mark.parametrize("wait", [lambda cam: cam.capture_iris(timeout=60),
                                  lambda cam: [f for f in cam.frames()]])
def test_ctrl_c_ends_a_wait_and_the_with_block_closes_the_camera(start_vcam, wait):
    vcam = start_vcam("--scenario", "absent")
    timer = threading.Timer(1.0, os.kill, (os.getpid(), signal.SIGINT))
    started = time.monotonic()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        with talcore.Camera() as cam:
            wait(cam)
    assert time.monotonic() - started < 1.0 + 1.5
    assert cam.closed
    assert not vcam.state()["hostHeld"]


def test_ctrl_c_ends_a_wait_for_a_frame_from_a_camera_that_stopped_sending(cam, vcam):
    frames = cam.frames(format="gray8", size=(640, 180))
    first = next(frames)
    vcam.ctl("fault", "stall", "on")
    timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
    started = time.monotonic()
    timer.start()
    taken = 0  # frames the camera had sent before the stall took hold
    with pytest.raises(KeyboardInterrupt):
        while True:
            next(frames)
            taken += 1
    assert time.monotonic() - started < 0.5 + 1.0  # not the library's 5 s
    vcam.ctl("fault", "stall", "off")
    again = next(frames)  # the frame the interrupted call asked for
    assert again.shape == first.shape and again.metadata["frame_number"] == 1 + taken


def test_threads_may_share_a_camera(cam):
    errors = []

    def read_controls():
        try:
            for _ in range(200):
                assert cam.controls["product-w"] == "Orvanta Virtual Camera"
        except Exception as error:  # noqa: BLE001 - reported below
            errors.append(error)

    readers = [threading.Thread(target=read_controls) for _ in range(2)]
    for reader in readers:
        reader.start()
    frames = list(cam.frames(format="gray8", size=(640, 180), count=30))
    for reader in readers:
        reader.join()
    assert errors == [] and len(frames) == 30


def test_the_example_saves_its_figure_without_a_display(vcam, tmp_path):
    example = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python",
                           "capture_irises.py")
    run = subprocess.run([sys.executable, example, "--timeout", "30", "--out", str(tmp_path)],
                         env={**os.environ, "MPLBACKEND": "Agg"}, capture_output=True, text=True,
                         timeout=60)
    assert run.returncode == 0, run.stderr
    figure = tmp_path / "irises.png"
    assert run.stdout.splitlines()[-1] == f"saved {figure}"
    assert figure.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"

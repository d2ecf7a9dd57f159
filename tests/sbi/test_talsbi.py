"""talsbi against a real virtual camera, through what a registration client does."""
import base64
import datetime
import hashlib
import json
import os
import socket
import subprocess
import tempfile
import threading
import time

import pytest
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID

import sbi_client as client
from conftest import TALCTL

JP2_SIGNATURE = b"\x00\x00\x00\x0cjP  \r\n\x87\n"


def read_record(record):
    """The record as talctl's strict reader sees it, and its images' bytes."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "eye.iir")
        with open(path, "wb") as out:
            out.write(record)
        shown = subprocess.run([TALCTL, "record", path, "--json", "--extract", folder],
                               capture_output=True, text=True)
        assert shown.returncode == 0, shown.stderr
        document = json.loads(shown.stdout)
        images = []
        for image in document["extracted"]:
            with open(image, "rb") as f:
                images.append(f.read())
        return document, images


def reversible_wavelet(jp2):
    """Whether the codestream's COD segment names the reversible 5/3 wavelet (lossless)."""
    cod = jp2.index(b"\xff\x52", jp2.index(b"\xff\x4f\xff\x51"))
    return jp2[cod + 13] == 1


def check_eye(entry, sub_type, serial, transaction, previous_hash):
    """One biometric entry as a registration client checks it; returns its hash."""
    assert entry["specVersion"] == "0.9.5"
    assert entry["error"] == {"errorCode": "0", "errorInfo": "Success"}
    data, header, certificate = client.verify_jws(entry["data"])
    digital_id, digital_header, _ = client.verify_jws(data["digitalId"])
    assert digital_header["x5c"] == header["x5c"]
    assert digital_id["serialNo"] == serial and digital_id["type"] == "Iris"
    assert digital_id["deviceSubType"] == "Double"
    assert data["bioType"] == "Iris" and data["bioSubType"] == sub_type
    assert data["deviceCode"] == serial and data["transactionId"] == transaction
    assert data["purpose"] == "Registration" and data["env"] == "Developer"
    assert data["requestedScore"] == "40"
    assert client.ISO_SECONDS.match(data["timestamp"]), data["timestamp"]
    taken = datetime.datetime.strptime(data["timestamp"], "%Y-%m-%dT%H:%M:%SZ").replace(
        tzinfo=datetime.timezone.utc)
    assert abs((datetime.datetime.now(datetime.timezone.utc) - taken).total_seconds()) < 300

    record = client.b64url_decode(data["bioValue"])
    assert "=" not in data["bioValue"]
    document, images = read_record(record)
    assert document["eyes"] == 1 and len(document["representations"]) == 1
    representation = document["representations"][0]
    assert representation["eye"] == sub_type.lower()
    assert representation["imageType"] == "vga" and representation["imageFormat"] == "jp2"
    assert images[0].startswith(JP2_SIGNATURE) and reversible_wavelet(images[0])
    assert representation["diameter"][0] >= 210
    assert representation["quality"][0]["score"] == data["qualityScore"]
    assert data["qualityScore"] >= 40

    expected = client.chain(previous_hash, record)
    assert entry["hash"] == expected
    return expected


def error_code(biometrics):
    assert len(biometrics) == 1 and biometrics[0]["data"] == ""
    return biometrics[0]["error"]["errorCode"]


def test_discovery_over_the_port_range(vcam, start_talsbi):
    service = start_talsbi(port=None)  # the first free port of the range, as installed
    ours = [(port, entry) for port, entry in client.scan()
            if entry.get("deviceCode") == vcam.serial]
    assert len(ours) == 1, ours
    port, entry = ours[0]
    assert port == service.port
    assert entry["callbackId"] == f"http://127.0.0.1:{port}/"
    assert entry["deviceStatus"] == "Ready" and entry["certification"] == "L0"
    assert entry["deviceSubId"] == [1, 2, 3] and entry["specVersion"] == ["0.9.5"]
    assert entry["purpose"] == "Registration"
    assert entry["error"] == {"errorCode": "0", "errorInfo": "Success"}
    digital_id = json.loads(client.b64url_decode(entry["digitalId"]))
    assert digital_id["serialNo"] == vcam.serial
    assert digital_id["make"] and digital_id["model"] and digital_id["deviceProvider"]
    assert (digital_id["type"], digital_id["deviceSubType"]) == ("Iris", "Double")
    assert client.ISO_SECONDS.match(digital_id["dateTime"])

    assert client.discover(port, "Iris")[0]["deviceCode"] == vcam.serial
    assert client.discover(port, "Finger") == [] and client.discover(port, "Face") == []


def test_device_info_is_signed_twice(vcam, sbi):
    (answer,) = client.device_info(sbi.port)
    assert answer["error"]["errorCode"] == "0"
    info, header, certificate = client.verify_jws(answer["deviceInfo"])
    digital_id, _, digital_certificate = client.verify_jws(info["digitalId"])
    assert certificate == digital_certificate
    assert info["deviceCode"] == digital_id["serialNo"] == vcam.serial
    assert info["env"] == "Developer" and info["firmware"]
    assert info["deviceStatus"] == "Ready" and info["callbackId"].endswith(f":{sbi.port}/")
    assert "development key" in sbi.stderr()
    assert not os.listdir(sbi.process.args[2])  # no key written


def test_capture_of_both_eyes(vcam, sbi):
    biometrics = client.rcapture(sbi.port, client.capture_request(transaction="reg-2027-0001"))
    assert [b["error"]["errorCode"] for b in biometrics] == ["0", "0"]
    previous = None
    for entry, eye in zip(biometrics, ["Left", "Right"]):
        previous = check_eye(entry, eye, vcam.serial, "reg-2027-0001", previous)


def test_capture_with_an_exception_chains_the_previous_hash(vcam, sbi):
    previous = hashlib.sha256(b"an earlier capture").hexdigest().upper()
    biometrics = client.rcapture(sbi.port, client.capture_request(
        transaction="reg-2", count="1", exception=["Left"], previous_hash=previous))
    assert len(biometrics) == 1
    check_eye(biometrics[0], "Right", vcam.serial, "reg-2", previous)


def test_nobody_in_front_and_a_parallel_capture(vcam, sbi):
    vcam.ctl("subject", "absent")
    results = {}
    started = time.monotonic()

    def first():
        results["first"] = client.rcapture(sbi.port, client.capture_request(timeout="2000"))
        results["took"] = time.monotonic() - started

    worker = threading.Thread(target=first)
    worker.start()
    while client.discover(sbi.port)[0]["deviceStatus"] != "Busy":
        assert worker.is_alive()
    second = client.rcapture(sbi.port, client.capture_request(transaction="other"), timeout=2)
    assert error_code(second) == "111"
    assert client.discover(sbi.port)[0]["error"]["errorCode"] == "111"
    worker.join()
    assert error_code(results["first"]) == "101"
    assert results["took"] < 3
    assert client.discover(sbi.port)[0]["deviceStatus"] == "Ready"


def test_no_camera_then_plugged_then_unplugged(start_vcam, start_talsbi):
    service = start_talsbi()
    (entry,) = client.discover(service.port)
    assert entry["deviceStatus"] == "Not Ready" and entry["error"]["errorCode"] == "202"
    assert error_code(client.rcapture(service.port, client.capture_request())) == "202"
    camera = start_vcam("--scenario", "static")
    assert client.discover(service.port)[0]["deviceStatus"] == "Ready"
    camera.ctl("unplug")
    camera.process.wait(timeout=10)
    assert client.discover(service.port)[0]["deviceStatus"] == "Not Ready"


def test_camera_held_by_another_program_then_let_go(vcam, sbi):
    # talsbi lets the camera go when idle, so that another program can open it ...
    assert client.discover(sbi.port)[0]["deviceStatus"] == "Ready"
    deadline = time.monotonic() + 10
    while vcam.state()["hostHeld"]:
        assert time.monotonic() < deadline, "talsbi keeps the idle camera"
    environment = dict(os.environ, TALCORE_DEVICE_DIR=vcam.folder)
    other = subprocess.Popen([TALCTL, "stream", "--seconds", "30"], env=environment,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        assert other.stdout.readline().startswith("t=")  # streaming: it holds the camera
        # ... and reports Busy while that program holds it.
        (entry,) = client.discover(sbi.port)
        assert entry["deviceStatus"] == "Busy" and entry["error"]["errorCode"] == "111"
        assert error_code(client.rcapture(sbi.port, client.capture_request())) == "111"
    finally:
        other.terminate()
        other.wait(timeout=10)
    assert client.discover(sbi.port)[0]["deviceStatus"] == "Ready"


def test_stream_parts_and_a_capture_taking_the_camera(vcam, sbi):
    with client.call(sbi.port, "STREAM", "/stream",
                     {"deviceId": "1", "deviceSubId": "3", "timeout": "1000"}, stream=True) as s:
        started = time.monotonic()
        frames = list(client.stream_parts(s))
        took = time.monotonic() - started
    assert len(frames) >= 3 and len(frames) / took >= 3
    assert frames[0][6:10] == b"JFIF"

    # A stream runs until a capture takes the camera: it then ends with its closing boundary.
    with client.call(sbi.port, "STREAM", "/stream", {"deviceSubId": 1}, stream=True) as s:
        parts = client.stream_parts(s)
        next(parts)
        again = client.call(sbi.port, "STREAM", "/stream", {"timeout": 1000}).json()
        assert again["error"]["errorCode"] == "111"
        biometrics = client.rcapture(sbi.port, client.capture_request(sub_id="1", count="1"))
        assert [b["error"]["errorCode"] for b in biometrics] == ["0"]
        for _ in parts:  # to its end: the generator checks the closing boundary
            pass


def raw_exchange(port, data):
    """The first bytes answered to `data`; empty when the service closes (or resets) first."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        try:
            connection.sendall(data)
            return connection.recv(65536)
        except ConnectionResetError:
            return b""


def still_serves(port):
    return client.discover(port, timeout=5)[0]["deviceStatus"] in ("Ready", "Busy")


HOSTILE = [
    # (what, headers, method, path, body, HTTP status)
    ("foreign host", {"Host": "evil.example"}, "MOSIPDISC", "/device", "{}", 403),
    ("host of another port", {"Host": "127.0.0.1:1"}, "MOSIPDISC", "/device", "{}", 403),
    ("foreign origin", {"Origin": "http://evil.example"}, "MOSIPDISC", "/device", "{}", 403),
    ("unknown method", {}, "FETCH", "/device", "{}", 405),
    ("unknown path", {}, "MOSIPDISC", "/../etc/passwd", "{}", 404),
]


@pytest.mark.parametrize("what,headers,method,path,body,status", HOSTILE,
                         ids=[case[0] for case in HOSTILE])
def test_transport_refusals(vcam, sbi, what, headers, method, path, body, status):
    answer = client.call(sbi.port, method, path, body, headers=headers)
    assert answer.status_code == status
    assert "Access-Control-Allow-Origin" not in answer.headers
    assert still_serves(sbi.port)


PROTOCOL_ERRORS = [
    # (what, method, path, body, error code)
    ("malformed JSON", "RCAPTURE", "/capture", '{"bio": [', "501"),
    ("not an object", "RCAPTURE", "/capture", "[1, 2]", "501"),
    ("count not a number", "RCAPTURE", "/capture", client.capture_request(count="two"), "502"),
    ("timeout of the wrong kind", "RCAPTURE", "/capture",
     client.capture_request(timeout=[10]), "502"),
    ("more eyes than the device has", "RCAPTURE", "/capture",
     client.capture_request(count="3"), "109"),
    ("transaction id too short", "RCAPTURE", "/capture",
     client.capture_request(transaction="abc"), "112"),
    ("transaction id too long", "RCAPTURE", "/capture",
     client.capture_request(transaction="a" * 51), "112"),
    ("transaction id with other characters", "RCAPTURE", "/capture",
     client.capture_request(transaction="ab_c/../d"), "112"),
    ("authentication capture", "CAPTURE", "/capture", client.capture_request(), "503"),
]


@pytest.mark.parametrize("what,method,path,body,code", PROTOCOL_ERRORS,
                         ids=[case[0] for case in PROTOCOL_ERRORS])
def test_protocol_errors(vcam, sbi, what, method, path, body, code):
    answer = client.call(sbi.port, method, path, body, timeout=5)
    assert answer.status_code == 200
    assert error_code(answer.json()["biometrics"]) == code
    assert vcam.state()["counts"]  # the camera still answers
    assert still_serves(sbi.port)


def test_a_20_megabyte_body_is_refused_unread(vcam, sbi):
    head = (f"RCAPTURE /capture HTTP/1.1\r\nHost: 127.0.0.1:{sbi.port}\r\n"
            f"Content-Type: application/json\r\nContent-Length: {20 * 1024 * 1024}\r\n\r\n")
    answer = raw_exchange(sbi.port, head.encode() + b"{" * 4096)
    assert answer.startswith(b"HTTP/1.1 413")
    assert still_serves(sbi.port)


def test_oversized_headers_and_an_endless_chunked_body(vcam, sbi):
    start = f"MOSIPDISC /device HTTP/1.1\r\nHost: 127.0.0.1:{sbi.port}\r\n".encode()
    answer = raw_exchange(sbi.port, start + b"X-Fill: " + b"a" * 40000 + b"\r\n\r\n")
    assert answer.startswith(b"HTTP/1.1 431")
    chunk = b"5000\r\n" + b"{" * 0x5000 + b"\r\n"  # 20 KB with no length declared
    answer = raw_exchange(sbi.port, start + b"Transfer-Encoding: chunked\r\n\r\n" + chunk)
    assert answer == b""  # the connection is closed, nothing is answered
    assert still_serves(sbi.port)


def test_hundreds_of_idle_half_open_connections(vcam, sbi):
    idle = []
    try:
        for _ in range(300):
            connection = socket.create_connection(("127.0.0.1", sbi.port), timeout=5)
            connection.sendall(b"MOSIPDISC /device HTTP/1.1\r\nHost: 127.0.0.1")
            idle.append(connection)
        assert still_serves(sbi.port)
        assert client.rcapture(sbi.port, client.capture_request())[0]["error"]["errorCode"] == "0"
    finally:
        for connection in idle:
            connection.close()


def test_allowed_origin_and_its_preflight(vcam, start_talsbi):
    service = start_talsbi("--allow-origin", "http://registration.example:8080")
    origin = {"Origin": "http://registration.example:8080"}
    answer = client.call(service.port, "MOSIPDISC", "/device", {"type": "Iris"}, headers=origin)
    assert answer.status_code == 200 and answer.json()[0]["deviceStatus"] == "Ready"
    assert answer.headers["Access-Control-Allow-Origin"] == origin["Origin"]
    preflight = client.call(service.port, "OPTIONS", "/capture", headers={
        **origin, "Access-Control-Request-Method": "RCAPTURE"})
    assert preflight.status_code == 204
    assert "RCAPTURE" in preflight.headers["Access-Control-Allow-Methods"]
    foreign = client.call(service.port, "OPTIONS", "/capture",
                          headers={"Origin": "http://registration.example"})
    assert foreign.status_code == 403


def provider_keys(folder, key_mode):
    """A provider's key and a certificate chain (device, then its issuer) in the key folder."""
    issuer_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    device_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    now = datetime.datetime.now(datetime.timezone.utc)

    def certificate(subject, issuer, public_key, signer):
        return (x509.CertificateBuilder()
                .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, subject)]))
                .issuer_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, issuer)]))
                .public_key(public_key).serial_number(x509.random_serial_number())
                .not_valid_before(now).not_valid_after(now + datetime.timedelta(days=30))
                .sign(signer, hashes.SHA256()))

    root = certificate("provider", "provider", issuer_key.public_key(), issuer_key)
    device = certificate("device", "provider", device_key.public_key(), issuer_key)
    key_path = os.path.join(folder, "device-key.pem")
    with open(os.open(key_path, os.O_WRONLY | os.O_CREAT, 0o600), "wb") as out:
        out.write(device_key.private_bytes(serialization.Encoding.PEM,
                                           serialization.PrivateFormat.PKCS8,
                                           serialization.NoEncryption()))
    os.chmod(key_path, key_mode)
    with open(os.path.join(folder, "device-cert.pem"), "wb") as out:
        for c in (device, root):
            out.write(c.public_bytes(serialization.Encoding.PEM))
    return device, root


def test_provider_keys_sign_and_a_readable_key_is_refused(vcam, folders, start_talsbi):
    device, root = provider_keys(folders[1], 0o600)
    service = start_talsbi()
    info, header, certificate = client.verify_jws(client.device_info(service.port)[0]["deviceInfo"])
    assert certificate == device
    assert base64.b64decode(header["x5c"][1]) == root.public_bytes(serialization.Encoding.DER)
    assert info["env"] == "Production" and "development key" not in service.stderr()
    service.stop()

    def refusal():
        refused = subprocess.run([os.environ["TALSBI"], "--keys", folders[1], "--port", "1"],
                                 capture_output=True, text=True, timeout=10,
                                 stdin=subprocess.DEVNULL)
        assert refused.returncode == 1
        return refused.stderr

    key_path = os.path.join(folders[1], "device-key.pem")
    os.chmod(key_path, 0o644)
    assert "mode 0600" in refusal()
    # A key with a pass phrase is refused too, without a prompt that nobody would answer.
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    with open(key_path, "wb") as out:
        out.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                    serialization.BestAvailableEncryption(b"secret")))
    os.chmod(key_path, 0o600)
    message = refusal()
    assert "pass phrase" in message and "Enter" not in message


def test_sigterm_during_a_stream_ends_cleanly(vcam, sbi):
    with client.call(sbi.port, "STREAM", "/stream", {}, stream=True) as s:
        parts = client.stream_parts(s)
        next(parts)
        assert sbi.stop() == 0
        for _ in parts:  # to its closing boundary, which the generator checks
            pass
    log = sbi.stderr().splitlines()
    assert any(line.startswith("STREAM /stream 200 ") for line in log), log

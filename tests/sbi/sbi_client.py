"""A registration client's side of SBI 0.9.5, as the tests use it: discovery over the port
range, device info and captures with their signatures verified against the certificate in x5c,
and the stream read part by part."""
import base64
import concurrent.futures
import hashlib
import json
import re

import requests
from cryptography import x509
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding

PORTS = range(4501, 4601)
ISO_SECONDS = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$")


def b64url_decode(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def call(port, method, path, body=None, timeout=30, **kwargs):
    data = json.dumps(body) if isinstance(body, (dict, list)) else body
    return requests.request(method, f"http://127.0.0.1:{port}{path}", data=data,
                            timeout=timeout, **kwargs)


def discover(port, device_type="Biometric Device", timeout=30):
    answer = call(port, "MOSIPDISC", "/device", {"type": device_type}, timeout=timeout)
    assert answer.status_code == 200
    return answer.json()


def scan(device_type="Biometric Device"):
    """Every device the services on 4501-4600 announce, as (port, entry)."""
    def one(port):
        try:
            return [(port, entry) for entry in discover(port, device_type, timeout=2)]
        except (requests.RequestException, ValueError, AssertionError):
            return []
    with concurrent.futures.ThreadPoolExecutor(max_workers=25) as pool:
        return [found for entries in pool.map(one, PORTS) for found in entries]


def verify_jws(token):
    """The payload of a compact RS256 JWS, after checking its signature against x5c's first
    certificate; also returns the header and that certificate."""
    header_part, payload_part, signature_part = token.split(".")
    header = json.loads(b64url_decode(header_part))
    assert header["alg"] == "RS256" and header["typ"] == "JWT", header
    certificate = x509.load_der_x509_certificate(base64.b64decode(header["x5c"][0]))
    certificate.public_key().verify(
        b64url_decode(signature_part), f"{header_part}.{payload_part}".encode(),
        padding.PKCS1v15(), hashes.SHA256())
    return json.loads(b64url_decode(payload_part)), header, certificate


def device_info(port):
    answer = call(port, "MOSIPDINFO", "/info")
    assert answer.status_code == 200
    return answer.json()


def capture_request(transaction="txn-0001", sub_id="3", count="2", timeout="10000", score="40",
                    exception=None, previous_hash=None):
    """An RCAPTURE body as registration clients send it: numbers as strings, nulls."""
    return {"env": "Developer", "purpose": "Registration", "specVersion": "0.9.5",
            "timeout": timeout, "captureTime": "2027-01-04T12:00:00Z",
            "transactionId": transaction,
            "bio": [{"type": "Iris", "count": count, "bioSubType": None, "exception": exception,
                     "requestedScore": score, "deviceId": "1", "deviceSubId": sub_id,
                     "previousHash": previous_hash}],
            "customOpts": None}


def rcapture(port, body, timeout=30):
    answer = call(port, "RCAPTURE", "/capture", body, timeout=timeout)
    assert answer.status_code == 200
    return answer.json()["biometrics"]


def chain(previous_hex, record):
    """The next hash of the chain, upper-case hex."""
    previous = bytes.fromhex(previous_hex) if previous_hex else hashlib.sha256(b"").digest()
    return hashlib.sha256(previous + hashlib.sha256(record).digest()).hexdigest().upper()


def stream_parts(response):
    """The JPEG parts of a multipart/x-mixed-replace answer, each checked against its own
    headers; ends at the closing boundary (which must come)."""
    kind = response.headers["Content-Type"]
    assert kind.startswith("multipart/x-mixed-replace"), kind
    boundary = re.search(r'boundary="?([^";]+)"?', kind).group(1).encode()
    raw = response.raw
    while True:
        line = raw.readline()
        assert line == b"--" + boundary + b"\r\n" or line == b"--" + boundary + b"--\r\n", line
        if line.endswith(b"--\r\n"):
            return
        headers = {}
        while (line := raw.readline()) != b"\r\n":
            name, value = line.decode().split(":", 1)
            headers[name.strip().lower()] = value.strip()
        assert headers["content-type"] == "image/jpeg"
        jpeg = raw.read(int(headers["content-length"]))
        assert jpeg[:2] == b"\xff\xd8" and jpeg[-2:] == b"\xff\xd9"
        assert raw.read(2) == b"\r\n"
        yield jpeg

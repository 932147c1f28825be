#!/usr/bin/env python3
"""Writes the seeds of fuzz_package from the fixed identity in fuzz_package_identity.h.

Each seed starts with the mode byte the target reads (0 package as is, 1 package
with its outer digest fixed by the target, 2 inner container wrapped by the
target, 3 a signature entry's plaintext and an inner container, both wrapped by
the target). Needs the openssl command line for AES-256-CBC and for signing.
"""

import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def array(source, name):
    body = re.search(r"%s\[\] = \{(.*?)\};" % name, source, re.S).group(1)
    return bytes(int(x, 16) for x in re.findall(r"0x([0-9a-f]{2})", body))


def container(content_type, entries):
    body = bytearray(struct.pack("<III", content_type, 1, len(entries)))
    for flags, name, data in entries:
        raw = (name.encode("utf-16-le") + b"\0\0") if name else b""
        body += b"pxa\0" + struct.pack("<IIQ", flags, len(raw), len(data)) + raw + data
    return b"pxa\0" + hashlib.md5(bytes(body)).digest() + bytes(body)


TREE_BLOCK = 1024 * 1024


def tree_digest(data):
    blocks = b"".join(hashlib.sha256(data[i:i + TREE_BLOCK]).digest() for i in range(0, len(data), TREE_BLOCK))
    return hashlib.sha256(blocks).digest()


def der_element(data, pos):
    """(end of the tag-length-value at pos, start of its value)."""
    length = data[pos + 1]
    start = pos + 2
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(data[start:start + count], "big")
        start += count
    return start + length, start


def issuer_and_serial(cert):
    _, tbs = der_element(cert, 0)
    _, pos = der_element(cert, tbs)
    if cert[pos] == 0xA0:
        pos, _ = der_element(cert, pos)
    serial_end, _ = der_element(cert, pos)
    algorithm_end, _ = der_element(cert, serial_end)
    issuer_end, _ = der_element(cert, algorithm_end)
    body = cert[algorithm_end:issuer_end] + cert[pos:serial_end]
    size = len(body)
    length = bytes([size]) if size < 0x80 else bytes([0x80 | ((size.bit_length() + 7) // 8)]) \
        + size.to_bytes((size.bit_length() + 7) // 8, "big")
    return b"\x30" + length + body


def statement(version, inner, envelope, cert, envelope_digest=None):
    """A signature statement for a package of `inner` made for `cert` with `envelope`."""
    identifier = issuer_and_serial(cert)
    out = struct.pack("<I", version) + tree_digest(inner[20:])
    if version >= 2:
        out += envelope_digest or hashlib.sha256(envelope).digest()
    out += struct.pack("<II", 1, len(identifier)) + identifier
    if version >= 2:
        out += hashlib.sha256(cert).digest()
    return out


def signed(content, cert, key):
    """The SignedData over `content` by the fixed identity, padded with zero bytes to 1 KiB."""
    with tempfile.TemporaryDirectory() as work:
        paths = {name: os.path.join(work, name) for name in ("cert.der", "key.der", "content")}
        for name, data in (("cert.der", cert), ("key.der", key), ("content", content)):
            with open(paths[name], "wb") as f:
                f.write(data)
        pem = os.path.join(work, "cert.pem")
        subprocess.run(["openssl", "x509", "-inform", "DER", "-in", paths["cert.der"], "-out", pem], check=True)
        der = subprocess.run(["openssl", "cms", "-sign", "-binary", "-nodetach", "-nosmimecap", "-md", "sha256",
                              "-signer", pem, "-inkey", paths["key.der"], "-keyform", "DER", "-outform", "DER",
                              "-in", paths["content"]], capture_output=True, check=True).stdout
    return der + bytes(-len(der) % 1024)


def signed_seed(signature, inner):
    return b"\3" + struct.pack("<H", len(signature)) + signature + inner


def main():
    source = open(os.path.join(HERE, "fuzz_package_identity.h")).read()
    envelope, key, iv = array(source, "Envelope"), array(source, "SessionKey"), array(source, "Iv")
    cert, private_key = array(source, "Certificate"), array(source, "PrivateKey")
    inner = container(1, [
        (1, "Users\\ann\\a.txt", b"alpha\n"),
        (1, "Users\\ann\\sub\\b.bin", bytes(range(256)) * 17),
        (1, "empty", b""),
        (1, "top.txt", b"top"),
    ])
    hostile = container(1, [(1, "ok.txt", b"ok"), (1, "..\\x.txt", b"x"), (1, "a\\\\b", b"y")])
    cipher = subprocess.run(["openssl", "enc", "-aes-256-cbc", "-K", key.hex(), "-iv", iv.hex()],
                            input=inner, capture_output=True, check=True).stdout
    package = container(2, [(2, "PXAenvelope.tmp", envelope), (1, "PXAcipher.tmp", cipher)])
    seeds = {
        "package": b"\0" + package,
        "package-digest-fixed": b"\1" + package,
        "inner": b"\2" + inner,
        "inner-hostile-names": b"\2" + hostile,
        "plain-container": b"\0" + container(1, [(1, "plain.txt", b"plain")]),
        "envelope-missing": b"\1" + container(2, [(1, "PXAcipher.tmp", cipher)]),
        "not-a-package": b"\0" + b"just text",
        "signed": signed_seed(signed(statement(2, inner, envelope, cert), cert, private_key), inner),
        "signed-version-1": signed_seed(signed(statement(1, inner, envelope, cert), cert, private_key), inner),
        "signed-other-envelope": signed_seed(
            signed(statement(2, inner, envelope, cert, bytes(32)), cert, private_key), inner),
        "signed-statement-garbage": signed_seed(signed(b"\2\0\0\0" + bytes(40), cert, private_key), inner),
        "signature-not-der": signed_seed(b"\x30\x82\xff\xff" + bytes(1020), inner),
    }
    out = os.path.join(HERE, "seeds", "fuzz_package")
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    print("wrote %d seeds to %s" % (len(seeds), out), file=sys.stderr)


if __name__ == "__main__":
    main()

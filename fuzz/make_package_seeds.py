#!/usr/bin/env python3
"""Writes the seeds of fuzz_package from the fixed identity in fuzz_package_identity.h.

Each seed starts with the mode byte the target reads (0 package as is, 1 package
with its outer digest fixed by the target, 2 inner container wrapped by the
target). Needs the openssl command line for AES-256-CBC.
"""

import hashlib
import os
import re
import struct
import subprocess
import sys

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


def main():
    source = open(os.path.join(HERE, "fuzz_package_identity.h")).read()
    envelope, key, iv = array(source, "Envelope"), array(source, "SessionKey"), array(source, "Iv")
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
    }
    out = os.path.join(HERE, "seeds", "fuzz_package")
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    print("wrote %d seeds to %s" % (len(seeds), out), file=sys.stderr)


if __name__ == "__main__":
    main()

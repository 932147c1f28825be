#!/usr/bin/env python3
"""Package interoperability with an independent implementation.

Reads a package made by parcelix-cli with nothing but this script and the
openssl command line: both container digests, the key envelope
(openssl cms -decrypt) and the inner container (openssl enc -d), comparing
every file. The outer entries are read as every reader of the format reads
them, the rule that readers written before packages were signed follow: the
entry with the value 2 bit is the envelope, any other is the ciphertext,
and a later entry of a kind replaces an earlier one. So a signed package
opens here (and in such readers) as an unsigned one does; its signature
entry is then checked on its own (openssl enc -d, openssl cms -verify).
Then builds a package the same way and has parcelix-cli decrypt open it,
and reads a package signed with a key on a SoftHSM2 token.

Environment: PXA_CLI is the parcelix-cli binary.
"""

import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile

MAGIC = b"pxa\0"
PLAIN_CONTAINER = 1
ENCRYPTED_PACKAGE = 2
DATA_ENTRY = 1
ENVELOPE_ENTRY = 2
SIGNATURE_ENTRY = 4
TREE_BLOCK = 1024 * 1024


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def run(args, env, **kwargs):
    proc = subprocess.run(args, env=env, capture_output=True, **kwargs)
    if proc.returncode != 0:
        fail("%s exited with %d\nstdout: %s\nstderr: %s" % (
            " ".join(str(a) for a in args), proc.returncode,
            proc.stdout.decode(errors="replace"), proc.stderr.decode(errors="replace")))
    return proc


def parse_container(data, what):
    """Returns (content type, [(flags, name, bytes)]) after checking the layout and the digest."""
    check(len(data) >= 32, what + ": shorter than a header")
    check(data[0:4] == MAGIC, what + ": wrong magic")
    check(hashlib.md5(data[20:]).digest() == data[4:20], what + ": digest does not match bytes 20 to the end")
    content_type, version, count = struct.unpack_from("<III", data, 20)
    check(version == 1, what + ": version %d" % version)
    check(count > 0, what + ": no entries")
    entries = []
    pos = 32
    for _ in range(count):
        check(pos + 20 <= len(data), what + ": truncated entry header")
        check(data[pos:pos + 4] == MAGIC, what + ": wrong entry magic")
        flags, name_len, size = struct.unpack_from("<IIQ", data, pos + 4)
        pos += 20
        name = ""
        if name_len:
            check(name_len % 2 == 0 and name_len >= 2, what + ": odd name length")
            raw = data[pos:pos + name_len]
            check(raw[-2:] == b"\0\0", what + ": name without its NUL")
            name = raw[:-2].decode("utf-16-le")
            pos += name_len
        check(pos + size <= len(data), what + ": entry data past the end")
        entries.append((flags, name, data[pos:pos + size]))
        pos += size
    check(pos == len(data), what + ": bytes after the last entry")
    return content_type, entries


def build_container(content_type, entries):
    body = bytearray(struct.pack("<III", content_type, 1, len(entries)))
    for flags, name, payload in entries:
        raw = (name.encode("utf-16-le") + b"\0\0") if name else b""
        body += MAGIC + struct.pack("<IIQ", flags, len(raw), len(payload)) + raw + payload
    return MAGIC + hashlib.md5(bytes(body)).digest() + bytes(body)


def outer_entries(entries):
    """(envelope, ciphertext) by the flags alone; a later entry of a kind replaces an earlier one."""
    envelope = ciphertext = None
    for flags, _, payload in entries:
        if flags & ENVELOPE_ENTRY:
            envelope = payload
        else:
            ciphertext = payload
    check(envelope is not None and ciphertext is not None, "package without envelope or ciphertext")
    return envelope, ciphertext


def tree_digest(data):
    """SHA-256 of the list of the SHA-256 digests of each 1 MiB block."""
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


def issuer_and_serial(cert_der):
    """The DER of a certificate's IssuerAndSerialNumber, from the certificate's own fields."""
    _, tbs = der_element(cert_der, 0)
    _, fields = der_element(cert_der, tbs)
    pos = fields
    if cert_der[pos] == 0xA0:                      # version
        pos, _ = der_element(cert_der, pos)
    serial_end, _ = der_element(cert_der, pos)     # serialNumber
    algorithm_end, _ = der_element(cert_der, serial_end)
    issuer_end, _ = der_element(cert_der, algorithm_end)
    body = cert_der[algorithm_end:issuer_end] + cert_der[pos:serial_end]
    length = bytes([len(body)]) if len(body) < 0x80 else \
        bytes([0x80 | ((len(body).bit_length() + 7) // 8)]) + len(body).to_bytes((len(body).bit_length() + 7) // 8, "big")
    return b"\x30" + length + body


def open_signature(env, work, entry, key):
    """The signature entry: IV, then AES-256-CBC under the session key of a SignedData padded with
    zero bytes to a multiple of 1 KiB. Returns (the signed statement, the included certificate's
    DER, the SignedData as openssl prints it) after openssl cms -verify."""
    check(len(entry) > 32 and (len(entry) - 32) % 1024 == 0, "signature entry of %d bytes" % len(entry))
    sealed = os.path.join(work, "signature.bin")
    with open(sealed, "wb") as f:
        f.write(entry[16:])
    padded_path = os.path.join(work, "signature.padded")
    run(["openssl", "enc", "-d", "-aes-256-cbc", "-K", key.hex(), "-iv", entry[:16].hex(),
         "-in", sealed, "-out", padded_path], env)
    with open(padded_path, "rb") as f:
        padded = f.read()
    check(len(padded) % 1024 == 0, "signature not padded to a multiple of 1 KiB")
    end, _ = der_element(padded, 0)
    check(padded[end:] == bytes(len(padded) - end), "signature padding is not zero bytes")
    signed = os.path.join(work, "signature.der")
    with open(signed, "wb") as f:
        f.write(padded[:end])
    statement_path = os.path.join(work, "statement.bin")
    signer_path = os.path.join(work, "signer.pem")
    run(["openssl", "cms", "-verify", "-noverify", "-binary", "-inform", "DER", "-in", signed,
         "-out", statement_path, "-signer", signer_path], env)
    printed = run(["openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", signed], env).stdout.decode()
    signer = run(["openssl", "x509", "-in", signer_path, "-outform", "DER"], env).stdout
    with open(statement_path, "rb") as f:
        return f.read(), signer, printed


def check_signature(env, work, entry, key, inner_data, envelope, recipient_certs, cert_der):
    """The signed statement (version 2), rebuilt here from the package's own parts: the inner
    container's tree digest, the envelope entry's SHA-256, and per recipient its
    IssuerAndSerialNumber and its certificate's SHA-256 fingerprint."""
    statement, signer, printed = open_signature(env, work, entry, key)
    for part in ("signingTime", "sha256", "rsaEncryption"):
        check(part in printed, "the SignedData has no " + part)
    check(signer == cert_der, "the included certificate is not the sender's")
    expected = struct.pack("<I", 2) + tree_digest(inner_data[20:]) + hashlib.sha256(envelope).digest()
    expected += struct.pack("<I", len(recipient_certs))
    for cert in recipient_certs:
        identifier = issuer_and_serial(cert)
        expected += struct.pack("<I", len(identifier)) + identifier + hashlib.sha256(cert).digest()
    check(statement == expected, "the statement is not the version 2 statement of this package:\n%s\n%s"
          % (statement.hex(), expected.hex()))


def stored_name(path):
    """The name a source path is stored under by default: without its first component, backslash-separated."""
    return path.lstrip("/").replace("/", "\\")


def make_env(root):
    env = dict(os.environ)
    for var in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR", "HOME"):
        path = os.path.join(root, var.lower())
        os.makedirs(path, exist_ok=True)
        env[var] = path
    env.pop("XDG_RUNTIME_DIR", None)
    return env


def private_key_file(env):
    folder = os.path.join(env["XDG_DATA_HOME"], "Parcelix Keys")
    check(os.path.isdir(folder), "no key container folder at " + folder)
    names = [n for n in os.listdir(folder) if not n.startswith(".") and os.path.isfile(os.path.join(folder, n))]
    check(len(names) == 1, "expected one key container file, found %r" % names)
    path = os.path.join(folder, names[0])
    with open(path, "rb") as f:
        head = f.read(64)
    check(b"ENCRYPTED" not in head, "the key container file is encrypted")
    return path, ("PEM" if head.startswith(b"-----BEGIN") else "DER")


def write_tree(root):
    """Source files covering the block edges of the container copy and the cipher."""
    files = {
        "a.txt": b"alpha\n",
        "empty.bin": b"",
        "block.bin": bytes(range(256)) * 16,          # exactly one 4096-byte block
        "sub/odd.bin": os.urandom(4096 * 3 + 17),
        "sub/deeper/piece.bin": os.urandom(992 * 4),  # a multiple of the cipher piece
        "sub/caf\u00e9 \u00fcber.txt": "n\u00e4me\n".encode(),
    }
    for rel, data in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return {os.path.join(root, rel): data for rel, data in files.items()}


def leftovers(env):
    return [n for n in os.listdir(env["TMPDIR"]) if n.startswith("PXA")]


def open_cli_package(cli, env, work, cert_der, cert_pem, key_path, key_form, files, sign):
    package = os.path.join(work, "made-by-cli.pxa")
    run([cli, "encrypt", "--quiet", "-o", package, "--self"] + ([] if sign else ["--no-sign"])
        + [os.path.join(work, "src")], env)
    check(os.path.isfile(package), "parcelix-cli encrypt wrote no package")
    check(not leftovers(env), "temporary files left after encrypt: %r" % leftovers(env))
    with open(package, "rb") as f:
        outer_type, outer = parse_container(f.read(), "package")
    check(outer_type == ENCRYPTED_PACKAGE, "package content type %d" % outer_type)
    flags = [e[0] for e in outer]
    expected_flags = [SIGNATURE_ENTRY, ENVELOPE_ENTRY, DATA_ENTRY] if sign else [ENVELOPE_ENTRY, DATA_ENTRY]
    check(flags == expected_flags, "outer entry flags %r" % flags)
    for _, name, _ in outer:
        check(name.startswith("PXA") and name.endswith(".tmp") and "\\" not in name,
              "outer entry name %r reveals more than a temporary name" % name)
    envelope_data, ciphertext_data = outer_entries(outer)

    envelope = os.path.join(work, "envelope.der")
    with open(envelope, "wb") as f:
        f.write(envelope_data)
    proc = run(["openssl", "cms", "-decrypt", "-binary", "-inform", "DER", "-in", envelope,
                "-recip", cert_pem, "-inkey", key_path, "-keyform", key_form], env)
    record = proc.stdout
    check(len(record) == 56, "key envelope content is %d bytes, not 56" % len(record))
    key_len, = struct.unpack_from("<I", record, 0)
    check(key_len == 32, "session key length %d" % key_len)
    key = record[4:36]
    iv_len, = struct.unpack_from("<I", record, 36)
    check(iv_len == 16, "IV length %d" % iv_len)
    iv = record[40:56]
    asn1 = run(["openssl", "asn1parse", "-inform", "DER", "-in", envelope], env).stdout.decode()
    check("des-ede3-cbc" in asn1, "envelope content is not encrypted with des-ede3-cbc")
    check("pkcs7-envelopedData" in asn1, "envelope is not EnvelopedData")

    ciphertext = os.path.join(work, "ciphertext.bin")
    with open(ciphertext, "wb") as f:
        f.write(ciphertext_data)
    inner_path = os.path.join(work, "inner.bin")
    run(["openssl", "enc", "-d", "-aes-256-cbc", "-K", key.hex(), "-iv", iv.hex(),
         "-in", ciphertext, "-out", inner_path], env)
    with open(inner_path, "rb") as f:
        inner_data = f.read()
    check(len(ciphertext_data) == (len(inner_data) // 16 + 1) * 16, "ciphertext length does not match PKCS#7 padding")
    inner_type, inner = parse_container(inner_data, "inner container")
    check(inner_type == PLAIN_CONTAINER, "inner content type %d" % inner_type)
    check(all(e[0] == DATA_ENTRY for e in inner), "inner entry flags %r" % [e[0] for e in inner])

    # Files are packed in the order of their source paths, by UTF-16 code unit.
    expected = sorted(files.items(), key=lambda item: item[0].encode("utf-16-be"))
    names = [e[1] for e in inner]
    check(names == [stored_name(p) for p, _ in expected],
          "inner entries %r, expected %r" % (names, [stored_name(p) for p, _ in expected]))
    for (_, name, payload), (path, data) in zip(inner, expected):
        check(payload == data, "content of %s differs" % name)
    if sign:
        check_signature(env, work, outer[0][2], key, inner_data, envelope_data, [cert_der], cert_der)
    print("ok: %s package made by parcelix-cli read with openssl (%d files)"
          % ("signed" if sign else "unsigned", len(inner)))


def open_openssl_package(cli, env, work, cert_pem):
    files = [
        ("notes\\readme.txt", b"made without the engine\n"),
        ("notes\\deep\\data.bin", os.urandom(5000)),
        ("top.bin", os.urandom(992)),
        ("notes\\empty", b""),
    ]
    inner = build_container(PLAIN_CONTAINER, [(DATA_ENTRY, n, d) for n, d in files])
    inner_path = os.path.join(work, "openssl-inner.bin")
    with open(inner_path, "wb") as f:
        f.write(inner)
    key, iv = os.urandom(32), os.urandom(16)
    cipher_path = os.path.join(work, "openssl-cipher.bin")
    run(["openssl", "enc", "-aes-256-cbc", "-K", key.hex(), "-iv", iv.hex(),
         "-in", inner_path, "-out", cipher_path], env)
    record_path = os.path.join(work, "record.bin")
    with open(record_path, "wb") as f:
        f.write(struct.pack("<I", 32) + key + struct.pack("<I", 16) + iv)
    envelope_path = os.path.join(work, "openssl-envelope.der")
    run(["openssl", "cms", "-encrypt", "-binary", "-des3", "-in", record_path, "-outform", "DER",
         "-out", envelope_path, cert_pem], env)
    with open(envelope_path, "rb") as f:
        envelope = f.read()
    with open(cipher_path, "rb") as f:
        ciphertext = f.read()
    # Readers find the envelope by its flag, not by its place: put it second.
    package = build_container(ENCRYPTED_PACKAGE, [(DATA_ENTRY, "PXAcipher.tmp", ciphertext),
                                                  (ENVELOPE_ENTRY, "PXAenvelope.tmp", envelope)])
    package_path = os.path.join(work, "made-by-openssl.pxa")
    with open(package_path, "wb") as f:
        f.write(package)
    os.chmod(package_path, 0o444)  # a package is only read
    out = os.path.join(work, "out")
    os.makedirs(out)
    proc = run([cli, "decrypt", "--quiet", package_path, "-d", out], env)
    check(b"This package is not signed: its sender cannot be confirmed." in proc.stderr,
          "parcelix-cli decrypt did not say that the package is not signed")
    for name, data in files:
        path = os.path.join(out, *name.split("\\"))
        check(os.path.isfile(path), "parcelix-cli did not extract " + name)
        with open(path, "rb") as f:
            check(f.read() == data, "extracted %s differs" % name)
    extracted = sorted(os.path.relpath(os.path.join(d, n), out) for d, _, ns in os.walk(out) for n in ns)
    check(extracted == sorted(os.path.join(*n.split("\\")) for n, _ in files),
          "unexpected files in the destination: %r" % extracted)
    check(not leftovers(env), "temporary files left after decrypt: %r" % leftovers(env))
    print("ok: package made with openssl opened by parcelix-cli decrypt (%d files)" % len(files))


def passing_on(cli, work):
    """A recipient (the first Dave) wraps the session key of a signed package again for another Dave,
    under a certificate he makes for the other's key with his own issuer name and serial number.
    The other Dave's own name and key open that envelope, but the signature was made over the
    sender's envelope and her recipients' certificates: the package is damaged and nothing of it
    is revealed."""
    root = os.path.join(work, "passing-on")
    people = {}
    for who, name in (("alice", "Passing Alice"), ("dave1", "Dave"), ("dave2", "Dave")):
        env = make_env(os.path.join(root, who))
        run([cli, "init", name], env)
        cert = os.path.join(root, who + ".pxak")
        run([cli, "export", name, cert], env)
        pem = os.path.join(root, who + ".pem")
        run(["openssl", "x509", "-inform", "DER", "-in", cert, "-out", pem], env)
        people[who] = (env, cert, pem) + private_key_file(env)
    alice_env, alice_cert = people["alice"][:2]
    dave1_env, dave1_cert, dave1_pem, dave1_key, dave1_form = people["dave1"]
    dave2_env, _, _, dave2_key, dave2_form = people["dave2"]
    run([cli, "import", alice_cert], dave2_env)

    src = os.path.join(root, "secret.txt")
    with open(src, "wb") as f:
        f.write(b"for the first Dave only\n")
    package = os.path.join(root, "to-dave.pxa")
    run([cli, "encrypt", "--quiet", "-o", package, "--no-self", "--recipient-cert", dave1_cert, src], alice_env)
    with open(package, "rb") as f:
        _, outer = parse_container(f.read(), "package")
    check([e[0] for e in outer] == [SIGNATURE_ENTRY, ENVELOPE_ENTRY, DATA_ENTRY], "the package is not signed")

    # The first Dave takes the key record out and wraps it for a certificate of his making.
    envelope = os.path.join(root, "envelope.der")
    with open(envelope, "wb") as f:
        f.write(outer[1][2])
    record = os.path.join(root, "record.bin")
    run(["openssl", "cms", "-decrypt", "-binary", "-inform", "DER", "-in", envelope, "-recip", dave1_pem,
         "-inkey", dave1_key, "-keyform", dave1_form, "-out", record], dave1_env)
    serial = run(["openssl", "x509", "-in", dave1_pem, "-noout", "-serial"], dave1_env).stdout.decode()
    serial = serial.strip().split("=", 1)[1]
    request = os.path.join(root, "dave2.csr")
    run(["openssl", "req", "-new", "-key", dave2_key, "-keyform", dave2_form, "-subj", "/CN=Dave",
         "-out", request], dave1_env)
    forged_pem = os.path.join(root, "forged.pem")
    run(["openssl", "x509", "-req", "-in", request, "-CA", dave1_pem, "-CAkey", dave1_key,
         "-CAkeyform", dave1_form, "-set_serial", "0x" + serial, "-days", "30", "-out", forged_pem], dave1_env)
    forged_envelope = os.path.join(root, "forged-envelope.der")
    run(["openssl", "cms", "-encrypt", "-binary", "-des3", "-in", record, "-outform", "DER",
         "-out", forged_envelope, forged_pem], dave1_env)
    with open(forged_envelope, "rb") as f:
        rewrapped = f.read()

    passed_on = os.path.join(root, "passed-on.pxa")
    with open(passed_on, "wb") as f:
        f.write(build_container(ENCRYPTED_PACKAGE, [outer[0], (ENVELOPE_ENTRY, outer[1][1], rewrapped), outer[2]]))
    out = os.path.join(root, "out")
    os.makedirs(out)
    proc = subprocess.run([cli, "decrypt", "--require-signature", passed_on, "-d", out], env=dave2_env,
                          capture_output=True)
    err = proc.stderr.decode(errors="replace")
    check(proc.returncode == 1, "the passed-on package: exit %d\n%s" % (proc.returncode, err))
    check(err == "parcelix-cli: error: This file is not a valid Parcelix package file.\n",
          "the passed-on package is not told as a damaged one:\n" + err)
    check(os.listdir(out) == [] and not leftovers(dave2_env), "the passed-on package revealed something")

    # The same envelope without the signature opens: only the signature refused it.
    unsigned = os.path.join(root, "passed-on-unsigned.pxa")
    with open(unsigned, "wb") as f:
        f.write(build_container(ENCRYPTED_PACKAGE, [(ENVELOPE_ENTRY, outer[1][1], rewrapped), outer[2]]))
    proc = run([cli, "decrypt", "--quiet", unsigned, "-d", out], dave2_env)
    check(b"This package is not signed" in proc.stderr, "the unsigned copy did not open as unsigned")
    with open(os.path.join(out, *stored_name(src).split("\\")), "rb") as f:
        check(f.read() == b"for the first Dave only\n", "the unsigned copy opened other content")
    print("ok: a signed package passed on to another Dave under a copied issuer and serial number is refused")


def softhsm_module():
    for path in ("/usr/lib/softhsm/libsofthsm2.so", "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so"):
        if os.path.isfile(path):
            return path
    return None


def signed_on_token(cli, work):
    """A package signed with a key on a SoftHSM2 token (a token folder of this test's own) for Bob,
    whose key is a file: openssl opens the envelope with Bob's key and cms -verify accepts the
    signature the token made."""
    module = softhsm_module()
    if not module or not shutil.which("softhsm2-util"):
        print("skipped: a package signed on a token (SoftHSM2 is not installed)")
        return
    root = os.path.join(work, "token")
    tokens = os.path.join(root, "tokens")
    os.makedirs(tokens)
    conf = os.path.join(root, "softhsm2.conf")
    with open(conf, "w") as f:
        f.write("directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n" % tokens)
    alice_env = make_env(os.path.join(root, "alice"))
    bob_env = make_env(os.path.join(root, "bob"))
    for env in (alice_env, bob_env):
        env["SOFTHSM2_CONF"] = conf
    run(["softhsm2-util", "--init-token", "--free", "--label", "Interop Card", "--so-pin", "12345678",
         "--pin", "123456"], alice_env)
    pin_path = os.path.join(root, "pin")
    with open(pin_path, "w") as f:
        f.write("123456\n")

    def with_pin(args):
        with open(pin_path) as pin:
            return run([cli, "--pin-fd", str(pin.fileno())] + args, alice_env, pass_fds=(pin.fileno(),))

    with_pin(["init", "--token", "pkcs11:token=Interop%20Card?module-path=" + module, "Token Alice"])
    run([cli, "init", "Token Bob"], bob_env)
    alice_cert, bob_cert = os.path.join(root, "alice.pxak"), os.path.join(root, "bob.pxak")
    run([cli, "export", "Token Alice", alice_cert], alice_env)
    run([cli, "export", "Token Bob", bob_cert], bob_env)
    run([cli, "import", bob_cert], alice_env)
    src = os.path.join(root, "signed.txt")
    with open(src, "wb") as f:
        f.write(b"signed on the token\n")
    package = os.path.join(root, "from-token.pxa")
    with_pin(["encrypt", "--quiet", "-o", package, "--no-self", "-r", "Token Bob", src])

    with open(package, "rb") as f:
        _, outer = parse_container(f.read(), "package")
    check([e[0] for e in outer] == [SIGNATURE_ENTRY, ENVELOPE_ENTRY, DATA_ENTRY], "the token's package is not signed")
    envelope_data, ciphertext_data = outer_entries(outer)
    envelope = os.path.join(root, "envelope.der")
    with open(envelope, "wb") as f:
        f.write(envelope_data)
    bob_pem = os.path.join(root, "bob.pem")
    run(["openssl", "x509", "-inform", "DER", "-in", bob_cert, "-out", bob_pem], bob_env)
    key_path, key_form = private_key_file(bob_env)
    record = run(["openssl", "cms", "-decrypt", "-binary", "-inform", "DER", "-in", envelope, "-recip", bob_pem,
                  "-inkey", key_path, "-keyform", key_form], bob_env).stdout
    check(len(record) == 56, "key envelope content is %d bytes, not 56" % len(record))
    key, iv = record[4:36], record[40:56]
    ciphertext = os.path.join(root, "ciphertext.bin")
    with open(ciphertext, "wb") as f:
        f.write(ciphertext_data)
    inner_data = run(["openssl", "enc", "-d", "-aes-256-cbc", "-K", key.hex(), "-iv", iv.hex(), "-in", ciphertext],
                     bob_env).stdout
    with open(alice_cert, "rb") as f:
        alice_der = f.read()
    with open(bob_cert, "rb") as f:
        bob_der = f.read()
    check_signature(bob_env, root, outer[0][2], key, inner_data, envelope_data, [bob_der], alice_der)
    print("ok: a package signed on a token read with openssl, its signature accepted by openssl cms -verify")


def main():
    cli = os.environ.get("PXA_CLI")
    check(cli and os.access(cli, os.X_OK), "PXA_CLI must name the parcelix-cli binary")
    check(shutil.which("openssl"), "the openssl command line is needed")
    with tempfile.TemporaryDirectory(prefix="pxa-interop-") as work:
        env = make_env(os.path.join(work, "home"))
        run([cli, "init", "Interop Alice", "--email", "alice@example.org"], env)
        cert_der = os.path.join(work, "alice.pxak")
        run([cli, "export", "Interop Alice", cert_der], env)
        cert_pem = os.path.join(work, "alice.pem")
        run(["openssl", "x509", "-inform", "DER", "-in", cert_der, "-out", cert_pem], env)
        key_path, key_form = private_key_file(env)
        files = write_tree(os.path.join(work, "src"))
        with open(cert_der, "rb") as f:
            cert = f.read()
        for sign in (False, True):
            open_cli_package(cli, env, work, cert, cert_pem, key_path, key_form, files, sign)
        open_openssl_package(cli, env, work, cert_pem)
        passing_on(cli, work)
        signed_on_token(cli, work)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Contacts on the command line with certificates made by the openssl tool.

Imports of weak, strong, expired and future certificates (made with
faketime), e-mail addresses taken from the subject and the subjectAltName,
look-alike and hidden-character names, the forms -r accepts (name,
fingerprint, fingerprint prefix, e-mail address), -R files, --recipient-cert
with a PEM file, --json parsed by python3 -m json.tool, and a key file
carried through a pipe into another data home.

Environment: PXA_CLI is the parcelix-cli binary.
"""

import json
import os
import subprocess
import sys
import tempfile

CLI = os.environ["PXA_CLI"]


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def cli(env, *args, stdin=None, expect=0):
    proc = subprocess.run([CLI] + list(args), env=env, input=stdin, capture_output=True)
    if expect is not None and proc.returncode != expect:
        fail("parcelix-cli %s exited with %d (expected %d)\nstdout: %s\nstderr: %s" % (
            " ".join(args), proc.returncode, expect, proc.stdout.decode(errors="replace"),
            proc.stderr.decode(errors="replace")))
    return proc


def home(root, name):
    folder = os.path.join(root, name)
    for sub in ("data", "config", "tmp"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    env = dict(os.environ)
    env.update(XDG_DATA_HOME=os.path.join(folder, "data"), XDG_CONFIG_HOME=os.path.join(folder, "config"),
               TMPDIR=os.path.join(folder, "tmp"), HOME=folder)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return env


def certificate(work, name, cn, bits=2048, days=365, when=None, addext=(), subject_extra=""):
    """A self-signed certificate (PEM) for a new key; `when` runs openssl under faketime."""
    key = os.path.join(work, name + ".key")
    pem = os.path.join(work, name + ".pem")
    subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:%d" % bits,
                    "-out", key], check=True, capture_output=True)
    command = ["openssl", "req", "-x509", "-new", "-key", key, "-out", pem, "-days", str(days),
               "-subj", "/CN=" + cn + subject_extra, "-utf8"]
    for ext in addext:
        command += ["-addext", ext]
    if when:
        command = ["faketime", when] + command
    subprocess.run(command, check=True, capture_output=True)
    return pem


def fingerprint(pem):
    out = subprocess.run(["openssl", "x509", "-in", pem, "-noout", "-fingerprint", "-sha256"], check=True,
                         capture_output=True, text=True).stdout
    return out.strip().split("=", 1)[1].replace(":", "").lower()


def parsed_json(out, what):
    tool = subprocess.run([sys.executable, "-m", "json.tool"], input=out, capture_output=True)
    check(tool.returncode == 0, what + " is no JSON: " + out.decode(errors="replace"))
    return json.loads(out)


def contacts_json(env):
    listed = parsed_json(cli(env, "contacts", "--json").stdout, "contacts --json")
    return {c["name"]: c for c in listed["contacts"]}


def recipients_of(env, package):
    out = cli(env, "info", package).stdout.decode()
    lines = out.split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("Recipients ("))
    names = []
    for line in lines[start + 1:]:
        if not line.startswith("  "):
            break
        names.append(line.strip())
    return names


def main():
    with tempfile.TemporaryDirectory() as root:
        work = os.path.join(root, "work")
        os.makedirs(work)
        alice = home(root, "alice")
        cli(alice, "init", "Alice", "--email", "alice@example.org")

        # Key sizes: refused, asked (--allow-weak-keys), accepted.
        for bits, plain, weak in ((512, 1, 1), (1024, 1, 0), (2048, 0, None), (4096, 0, None)):
            pem = certificate(work, "rsa%d" % bits, "Rsa%d" % bits, bits=bits)
            proc = cli(alice, "import", pem, expect=plain)
            if bits == 512:
                check(b"too weak (512 bits)" in proc.stderr, "512-bit refusal: " + proc.stderr.decode())
            if bits == 1024:
                check(b"is weak (1024 bits)" in proc.stderr and b"--allow-weak-keys" in proc.stderr,
                      "1024-bit question: " + proc.stderr.decode())
            if weak is not None:
                cli(alice, "import", pem, "--allow-weak-keys", expect=weak)
        listed = contacts_json(alice)
        check("Rsa512" not in listed, "a 512-bit key became a contact")
        check(listed["Rsa1024"]["key_bits"] == 1024 and listed["Rsa4096"]["key_bits"] == 4096, "key bits")
        cli(alice, "encrypt", "-o", os.path.join(work, "weak"), "-r", "Rsa1024", pem, expect=1)
        cli(alice, "encrypt", "-o", os.path.join(work, "weak"), "-r", "Rsa1024", "--allow-weak-keys", pem)

        # Validity: an expired and a future certificate need --force and are marked.
        expired = certificate(work, "old", "Olga", days=30, when="2020-01-01 00:00:00")
        future = certificate(work, "new", "Nina", when="40 days")
        proc = cli(alice, "import", expired, expect=1)
        check(b"This certificate expired on 2020-01-31." in proc.stderr, "expired: " + proc.stderr.decode())
        proc = cli(alice, "import", future, expect=1)
        check(b"This certificate is valid only from " in proc.stderr, "future: " + proc.stderr.decode())
        cli(alice, "import", expired, "--force")
        cli(alice, "import", future, "--force")
        listed = contacts_json(alice)
        check(listed["Olga"]["expired"] is True and listed["Olga"]["valid_until"].startswith("2020-01-31T"),
              "Olga in JSON: %r" % listed["Olga"])
        check(listed["Rsa2048"]["expired"] is False, "Rsa2048 marked expired")
        text = cli(alice, "contacts").stdout.decode()
        check("Olga\t-\t-\t" + fingerprint(expired) + "\texpired\n" in text, "contacts line of Olga: " + text)
        proc = cli(alice, "encrypt", "-o", os.path.join(work, "old"), "-r", "Olga", pem)
        check(b"This certificate expired on 2020-01-31." in proc.stderr, "no warning for an expired recipient")

        # E-mail from the subject and from the subjectAltName.
        by_subject = certificate(work, "eve", "Eve", subject_extra="/emailAddress=eve@example.org")
        by_alt = certificate(work, "dan", "Dan", addext=["subjectAltName=DNS:example.net,email:dan@example.net"])
        cli(alice, "import", by_subject)
        cli(alice, "import", by_alt)
        listed = contacts_json(alice)
        check(listed["Eve"]["email"] == "eve@example.org", "e-mail from the subject: %r" % listed["Eve"])
        check(listed["Dan"]["email"] == "dan@example.net", "e-mail from subjectAltName: %r" % listed["Dan"])
        own = listed["Alice"]
        check(own["own"] is True and len(own["fingerprint"]) == 64 and own["organization"] == "", "own: %r" % own)

        # Names: look-alikes need --force, hidden characters are refused.
        for cn in ("Rsa2O48", "\uff32sa2048", "D\u0430n"):
            pem = certificate(work, "look", cn)
            proc = cli(alice, "import", pem, expect=1)
            check(b"looks like the contact" in proc.stderr, cn + ": " + proc.stderr.decode())
        persian = certificate(work, "fa", "\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645")
        cli(alice, "import", persian)
        for cn in ("Bo\u200bb", "Bob\u202egnp.exe"):
            pem = certificate(work, "hidden", cn)
            proc = cli(alice, "import", pem, "--force", expect=1)
            check(b"invisible character" in proc.stderr, cn + ": " + proc.stderr.decode())

        # -r by fingerprint (any case, with colons), by prefix, by e-mail; ambiguity.
        files = os.path.join(work, "files.txt")
        with open(files, "w") as out:
            out.write("x")
        package = os.path.join(work, "p.pxa")
        fp = fingerprint(by_subject)
        colons = ":".join(fp[i:i + 2] for i in range(0, 64, 2)).upper()
        for wanted in (fp, colons, fp[:16], "EVE@example.org"):
            cli(alice, "encrypt", "-o", package, "-r", wanted, files)
            check(recipients_of(alice, package) == ["Eve"], "-r %s: %r" % (wanted, recipients_of(alice, package)))
        proc = cli(alice, "encrypt", "-o", package, "-r", fp[:15], files, expect=1)

        # info --json: the recipients with their fingerprints and the signer.
        cli(alice, "encrypt", "-o", package, "-r", "Eve", "--self", files)
        info = parsed_json(cli(alice, "info", "--json", package).stdout, "info --json")
        own_fp = contacts_json(alice)["Alice"]["fingerprint"]
        check(info["size"] == os.path.getsize(package) and info["for_you"] is True, "info: %r" % info)
        check(sorted((r["name"], r["fingerprint"], r["own"]) for r in info["recipients"])
              == [("Alice", own_fp, True), ("Eve", fp, False)], "info recipients: %r" % info["recipients"])
        signature = info["signature"]
        check(signature["state"] == "contact" and signature["signer"] == "Alice" and signature["fingerprint"] == own_fp
              and signature["content_checked"] is False and signature["warnings"] == []
              and signature["key_bits"] >= 2048 and signature["signed_at"].endswith("Z"), "info signature: %r" % signature)
        listed_files = parsed_json(cli(alice, "list", "--json", package).stdout, "list --json")
        check(listed_files["files"] == [{"name": files.lstrip("/"), "size": 1}] and listed_files["encrypted"] is True
              and listed_files["signature"]["signer"] == "Alice" and listed_files["signature"]["state"] == "contact"
              and listed_files["signature"]["content_checked"] is True,
              "list --json: %r" % listed_files)
        cli(alice, "encrypt", "-o", package, "-r", "Eve", files)
        info = parsed_json(cli(alice, "info", "--json", package).stdout, "info --json")
        check(info["for_you"] is False and info["signature"] is None, "info for another: %r" % info)
        twin = certificate(work, "twin", "Edda")
        cli(alice, "import", twin, "--email", "eve@example.org")
        proc = cli(alice, "encrypt", "-o", package, "-r", "eve@example.org", files, expect=1)
        check(b"matches 2 contacts" in proc.stderr and b"'Eve'" in proc.stderr and b"'Edda'" in proc.stderr,
              "ambiguous e-mail: " + proc.stderr.decode())

        # -R with comments, and from the standard input.
        listing = os.path.join(work, "recipients.txt")
        with open(listing, "w") as out:
            out.write("# the team\n  Dan  \n\n" + fingerprint(twin) + "\n# done\n")
        cli(alice, "encrypt", "-o", package, "-R", listing, files)
        check(recipients_of(alice, package) == ["Dan", "Edda"], "-R: %r" % recipients_of(alice, package))
        cli(alice, "encrypt", "-o", package, "-R", "-", files, stdin=b"Rsa2048\n")
        check(recipients_of(alice, package) == ["Rsa2048"], "-R -: %r" % recipients_of(alice, package))

        # --recipient-cert: a PEM file that is no contact, and stays none.
        stranger = certificate(work, "stranger", "Stan")
        cli(alice, "encrypt", "-o", package, "--recipient-cert", stranger, files)
        check(recipients_of(alice, package) == ["unknown recipient"], "--recipient-cert: %r" % recipients_of(alice, package))
        check("Stan" not in contacts_json(alice), "--recipient-cert added a contact")
        small = certificate(work, "small", "Sid", bits=512)
        cli(alice, "encrypt", "-o", package, "--recipient-cert", small, files, expect=1)

        # A key file through a pipe into another data home.
        bob = home(root, "bob")
        cli(bob, "init", "Bob")
        exported = cli(alice, "export", "Alice", "-").stdout
        check(exported.startswith(b"\x30\x82"), "export - wrote no DER")
        check(not os.path.exists(os.path.join(os.getcwd(), "-.pxak")), "export - wrote a file")
        cli(bob, "import", "-", "--first-name", "Alice", stdin=exported)
        check(contacts_json(bob)["Alice"]["email"] == "", "Alice in Bob's contacts")
        check(contacts_json(bob)["Alice"]["fingerprint"] == own["fingerprint"], "piped key differs")
        cli(bob, "import", "-", stdin=b"not a key", expect=1)

        # Renewal: a package made before opens after; the contact who imports
        # the renewed key file keeps the details; the new certificate is a
        # proper self-signed one.
        cli(bob, "contacts")
        own_package = os.path.join(work, "mine.pxa")
        cli(alice, "encrypt", "-o", own_package, "--self", files)
        renewed = os.path.join(work, "renewed.pxak")
        cli(alice, "renew", "--export", renewed)
        listed = contacts_json(alice)
        check(listed["Alice"]["fingerprint"] != own["fingerprint"], "renew kept the old certificate")
        check(listed["Alice"]["own"] is True, "the renewed certificate is not the own one")
        out = os.path.join(work, "out")
        os.makedirs(out)
        cli(alice, "decrypt", own_package, "-d", out)
        opened = [name for _, _, names in os.walk(out) for name in names]
        check(opened == ["files.txt"], "a package made before renewal did not open: %r" % opened)
        check(b"not the one stored" not in cli(alice, "info", own_package).stdout, "the renewed signer is a stranger")
        pem = os.path.join(work, "renewed.pem")
        subprocess.run(["openssl", "x509", "-inform", "DER", "-in", renewed, "-out", pem], check=True)
        verify = subprocess.run(["openssl", "verify", "-check_ss_sig", "-partial_chain", "-CAfile", pem, pem],
                                capture_output=True, text=True)
        check(verify.returncode == 0, "openssl verify: " + verify.stdout + verify.stderr)
        cli(bob, "remove", "Alice")
        cli(bob, "import", "-", "--organization", "Example Ltd", stdin=exported)
        proc = cli(bob, "import", renewed)
        check(proc.stdout.decode().startswith("Updated the certificate of Alice (same key, valid until "),
              "renewed import: " + proc.stdout.decode() + proc.stderr.decode())
        listed = contacts_json(bob)
        check(listed["Alice"]["organization"] == "Example Ltd", "details lost: %r" % listed["Alice"])
        check(listed["Alice"]["fingerprint"] == contacts_json(alice)["Alice"]["fingerprint"], "not updated")
        cli(bob, "import", "-", stdin=exported, expect=1)  # the older one no longer replaces it
    print("contacts on the command line: ok")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The window program's options, run as a terminal user would.

--help and --version answer without a display (even with a DISPLAY that no
server serves), a wrong option gets the usage on stderr and exit status 2,
and a start on X or Wayland without either display variable ends with one
clear line and exit status 1 instead of Qt's abort. The offscreen platform
still starts the program.

Environment: PXA_GUI is the parcelix binary.
"""

import os
import subprocess
import sys
import tempfile

GUI = os.environ.get("PXA_GUI")
NO_SESSION = "Parcelix needs a graphical session (DISPLAY or WAYLAND_DISPLAY is not set).\n"
failures = []


def base_env(home):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS")}
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
               LC_ALL="C.UTF-8")
    return env


def main():
    if not GUI:
        print("SKIP: the window program is not built")
        return
    with tempfile.TemporaryDirectory() as home:
        some_file = os.path.join(home, "a.txt")
        with open(some_file, "w") as f:
            f.write("a")
        # (name, arguments, extra environment, exit status, stdout check, stderr check)
        rows = [
            ("--help", ["--help"], {}, 0, lambda o: o.startswith("Usage: parcelix ") and "--version" in o, ""),
            ("-h", ["-h"], {}, 0, lambda o: o.startswith("Usage: parcelix "), ""),
            ("--help after a file", [some_file, "--help"], {}, 0, lambda o: o.startswith("Usage: "), ""),
            ("--version", ["--version"], {}, 0, lambda o: o == "Parcelix 1.0\n", ""),
            ("--help with an unserved display", ["--help"], {"DISPLAY": ":97", "QT_QPA_PLATFORM": "xcb"}, 0,
             lambda o: o.startswith("Usage: "), ""),
            ("unknown long option", ["--bogus"], {}, 2, lambda o: o == "",
             lambda e: e.startswith("parcelix: unknown option '--bogus'\nUsage: parcelix ")),
            ("unknown short option", ["-x", some_file], {}, 2, lambda o: o == "",
             lambda e: "unknown option '-x'" in e),
            ("no display", [], {}, 1, lambda o: o == "", NO_SESSION),
            ("no display, files", [some_file], {}, 1, lambda o: o == "", NO_SESSION),
            ("no display, xcb", [], {"QT_QPA_PLATFORM": "xcb"}, 1, lambda o: o == "", NO_SESSION),
            ("no display, wayland then xcb", ["--autostart"], {"QT_QPA_PLATFORM": "wayland;xcb"}, 1,
             lambda o: o == "", NO_SESSION),
            ("no display, -platform xcb", ["-platform", "xcb"], {"QT_QPA_PLATFORM": "offscreen"}, 1,
             lambda o: o == "", NO_SESSION),
        ]
        for name, args, extra, status, out_ok, err_ok in rows:
            env = base_env(home)
            env.update(extra)
            proc = subprocess.run([GUI] + args, env=env, capture_output=True, text=True, timeout=60)
            err_good = err_ok(proc.stderr) if callable(err_ok) else proc.stderr == err_ok
            if proc.returncode != status or not out_ok(proc.stdout) or not err_good:
                failures.append("%s: exit %d\nstdout: %s\nstderr: %s" % (name, proc.returncode, proc.stdout,
                                                                          proc.stderr))
        # Other platforms start as before: the program is still running (at
        # its first-run dialog) after two seconds, without the message.
        for name, args, extra in [("offscreen", [], {"QT_QPA_PLATFORM": "offscreen"}),
                                  ("-platform offscreen", ["-platform", "offscreen"], {})]:
            env = base_env(home)
            env.update(extra)
            proc = subprocess.Popen([GUI] + args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                proc.wait(timeout=2)
                failures.append("%s: ended with %d: %s" % (name, proc.returncode, proc.stderr.read()))
            except subprocess.TimeoutExpired:
                proc.kill()
                _, err = proc.communicate()
                if "graphical session" in err:
                    failures.append("%s: refused: %s" % (name, err))
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("window program options: ok")


main()

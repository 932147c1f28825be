#!/usr/bin/env python3
"""The Nautilus extension "Encrypt with Parcelix", run against a stand-in
for the Nautilus Python bindings (Nautilus itself does not run here).

Its menu item must run `parcelix` with the selected items' paths as separate
arguments, blanks and quotes included, for both ways Nautilus calls
get_file_items; remote items get no menu item. Its label is German where
the window is.

Environment: PXA_SOURCE_DIR is the source tree.
"""

import importlib.util
import os
import shutil
import stat
import sys
import tempfile
import time
import types

EXTENSION = os.path.join(os.environ["PXA_SOURCE_DIR"], "packaging", "linux", "filemanagers",
                         "parcelix-encrypt-nautilus.py")


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


class MenuItem:
    def __init__(self, **properties):
        self.properties = properties
        self.handlers = []

    def connect(self, signal, handler, *data):
        self.handlers.append((signal, handler, data))

    def activate(self):
        for signal, handler, data in self.handlers:
            if signal == "activate":
                handler(self, *data)


class Location:
    def __init__(self, path):
        self.path = path

    def get_path(self):
        return self.path


class FileInfo:
    def __init__(self, path):
        self.location = Location(path)

    def get_location(self):
        return self.location


def install_bindings():
    gi = types.ModuleType("gi")
    gi.require_version = lambda name, version: None
    repository = types.ModuleType("gi.repository")
    repository.GObject = types.SimpleNamespace(GObject=type("GObject", (), {}))
    repository.Nautilus = types.SimpleNamespace(MenuProvider=type("MenuProvider", (), {}), MenuItem=MenuItem)
    gi.repository = repository
    sys.modules["gi"] = gi
    sys.modules["gi.repository"] = repository


def load_extension():
    spec = importlib.util.spec_from_file_location("parcelix_encrypt", EXTENSION)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.ParcelixEncryptMenu()


def main():
    work = tempfile.mkdtemp()
    try:
        # A stand-in parcelix that records its arguments, one a line.
        bin_dir = os.path.join(work, "bin")
        os.mkdir(bin_dir)
        recorded = os.path.join(work, "arguments")
        program = os.path.join(bin_dir, "parcelix")
        with open(program, "w") as f:
            f.write('#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done > "%s.part"\nmv "%s.part" "%s"\n'
                    % (recorded, recorded, recorded))
        os.chmod(program, stat.S_IRWXU)
        os.environ["PATH"] = bin_dir + os.pathsep + os.environ["PATH"]

        for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            os.environ.pop(name, None)
        os.environ["LANG"] = "C.UTF-8"
        install_bindings()
        menu = load_extension()
        selected = [os.path.join(work, "Quarterly report.odt"), os.path.join(work, "it's a folder")]
        # Nautilus 43 calls get_file_items(files); older versions (window, files).
        for leading in ([], [object()]):
            if os.path.exists(recorded):
                os.remove(recorded)
            items = menu.get_file_items(*leading, [FileInfo(p) for p in selected])
            if len(items) != 1 or items[0].properties.get("label") != "Encrypt with Parcelix":
                fail("menu items %r" % [i.properties for i in items])
            items[0].activate()
            deadline = time.time() + 10
            while not os.path.exists(recorded) and time.time() < deadline:
                time.sleep(0.05)
            with open(recorded) as f:
                arguments = f.read().splitlines()
            if arguments != selected:
                fail("parcelix got %r, expected %r" % (arguments, selected))

        if menu.get_file_items([FileInfo(selected[0]), FileInfo(None)]):
            fail("a selection with a remote item got a menu item")

        # The label follows the languages the window would speak.
        german, english = "Mit Parcelix verschlüsseln", "Encrypt with Parcelix"
        for environment, label in [({"LANG": "de_DE.UTF-8"}, german),
                                   ({"LC_ALL": "de_AT.UTF-8", "LANG": "en_GB.UTF-8"}, german),
                                   ({"LC_MESSAGES": "en_US.UTF-8", "LANG": "de_DE.UTF-8"}, english),
                                   ({"LANGUAGE": "fr:de", "LANG": "en_US.UTF-8"}, german),
                                   ({"LANGUAGE": "en:de", "LANG": "de_DE.UTF-8"}, english),
                                   ({"LANG": "C.UTF-8"}, english)]:
            for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"):
                os.environ.pop(name, None)
            os.environ.update(environment)
            items = menu.get_file_items([FileInfo(selected[0])])
            if items[0].properties.get("label") != label:
                fail("with %r the label is %r" % (environment, items[0].properties.get("label")))
    finally:
        shutil.rmtree(work)
    print("Nautilus extension: ok")


main()

# "Encrypt with Parcelix" in the Nautilus context menu of files and folders.
# Runs `parcelix FILE...` with the selected local items (never through a shell).
import os
import subprocess

import gi

for _version in ("4.0", "3.0"):
    try:
        gi.require_version("Nautilus", _version)
        break
    except ValueError:
        continue
from gi.repository import GObject, Nautilus  # noqa: E402


# The menu item in the language the window speaks: German or English.
_TEXTS = {
    "en": ("Encrypt with Parcelix", "Pack the selected files and folders into an encrypted package"),
    "de": ("Mit Parcelix verschlüsseln", "Die ausgewählten Dateien und Ordner in ein verschlüsseltes Paket packen"),
}


def _language():
    """The first of the user's languages that Parcelix speaks, as Qt finds
    them for the window: LANGUAGE's list, then the locale for messages."""
    names = [name for name in os.environ.get("LANGUAGE", "").split(":") if name]
    names.append(os.environ.get("LC_ALL") or os.environ.get("LC_MESSAGES") or os.environ.get("LANG") or "")
    for name in names:
        if name[:2] in _TEXTS:
            return name[:2]
    return "en"


def _local_paths(items):
    paths = []
    for item in items:
        location = item.get_location()
        path = location.get_path() if location is not None else None
        if path is None:
            return []  # remote or virtual items cannot be packed
        paths.append(path)
    return paths


class ParcelixEncryptMenu(GObject.GObject, Nautilus.MenuProvider):
    def _encrypt(self, _menu, paths):
        subprocess.Popen(["parcelix", *paths], start_new_session=True)

    # Nautilus 43 calls get_file_items(files); older ones (window, files).
    def get_file_items(self, *args):
        paths = _local_paths(args[-1])
        if not paths:
            return []
        label, tip = _TEXTS[_language()]
        item = Nautilus.MenuItem(name="ParcelixEncryptMenu::Encrypt", label=label, tip=tip, icon="parcelix")
        item.connect("activate", self._encrypt, paths)
        return [item]

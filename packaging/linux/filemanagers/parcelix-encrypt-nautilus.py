# "Encrypt with Parcelix" in the Nautilus context menu of files and folders.
# Runs `parcelix FILE...` with the selected local items (never through a shell).
import subprocess

import gi

for _version in ("4.0", "3.0"):
    try:
        gi.require_version("Nautilus", _version)
        break
    except ValueError:
        continue
from gi.repository import GObject, Nautilus  # noqa: E402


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
        item = Nautilus.MenuItem(
            name="ParcelixEncryptMenu::Encrypt",
            label="Encrypt with Parcelix",
            tip="Pack the selected files and folders into an encrypted package",
            icon="parcelix",
        )
        item.connect("activate", self._encrypt, paths)
        return [item]

#!/usr/bin/env python3
"""Reads the includes of engine/, secretservice/, cli/ and PxaUI/ and fails on
one against the order of the rooms.

Usage: room_order.py SOURCE_DIR ROOM...  (the engine's rooms, lowest first,
as engine/CMakeLists.txt lists them)

- A file of engine/<room>/ includes headers of its own room or of a room
  before it in the list, always as "<room>/<Name>.h", and nothing of Qt.
- secretservice/ uses the engine only; cli/ uses the engine and
  secretservice/, never PxaUI/; PxaUI/ never includes cli/.
- No header under PxaUI/ has the path of one under engine/ (relative to each
  folder), so that "identity/X.h" can never mean two files.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
SOURCES = ('.cpp', '.h')


def includes(path):
    text = path.read_text(encoding='utf-8', errors='replace')
    for match in INCLUDE.finditer(text):
        line = text.count('\n', 0, match.start()) + 1
        yield line, match.group(1) == '"', match.group(2)


def sources(folder):
    return sorted(p for p in folder.rglob('*') if p.suffix in SOURCES and p.is_file())


def main():
    root = pathlib.Path(sys.argv[1])
    rooms = sys.argv[2:]
    engine, ui, cli, keyring = root / 'engine', root / 'PxaUI', root / 'cli', root / 'secretservice'
    faults = []

    def fault(path, line, text):
        faults.append(f'{path.relative_to(root)}:{line}: {text}')

    for path in sources(engine):
        room = path.relative_to(engine).parts[0]
        if room not in rooms:
            fault(path, 0, f'room "{room}" is not in the order {rooms}')
            continue
        for line, quoted, name in includes(path):
            if not quoted:
                if re.match(r'Q[A-Za-z]|qt', name):
                    fault(path, line, f'the engine includes Qt: <{name}>')
                continue
            target = name.split('/')[0] if '/' in name else None
            if target not in rooms or not (engine / name).is_file():
                fault(path, line, f'"{name}" is not "<room>/<Name>.h" of an engine room')
            elif rooms.index(target) > rooms.index(room):
                fault(path, line, f'{room} includes {name}, a room after it ({" < ".join(rooms)})')

    # Where a quoted include of the other folders resolves: next to the file
    # first, then in the include folders.
    def resolve(path, name, folders):
        for folder in (path.parent, *folders):
            if (folder / name).is_file():
                return folder
        return None

    rules = (
        (keyring, (keyring, engine), ()),
        (cli, (cli, engine, keyring), (ui,)),
        (ui, (ui, engine, keyring), (cli,)),
    )
    for folder, allowed, forbidden in rules:
        for path in sources(folder):
            for line, quoted, name in includes(path):
                if not quoted:
                    continue
                if resolve(path, name, allowed) is not None:
                    continue
                if any((other / name).is_file() for other in forbidden):
                    fault(path, line, f'"{name}" is a header of {"/".join(f.name for f in forbidden)}')
                elif not re.match(r'(ui_.*\.h|.*\.moc|moc_.*\.cpp)$', pathlib.Path(name).name):
                    fault(path, line, f'"{name}" is found in none of {", ".join(f.name for f in allowed)}')

    for path in sources(ui):
        if path.suffix != '.h':
            continue
        relative = path.relative_to(ui)
        if (engine / relative).is_file():
            fault(path, 0, f'PxaUI/{relative} shadows engine/{relative}')

    for text in faults:
        print(text)
    print(f'room_order: {len(faults)} include(s) against the order' if faults else 'room_order: every include in order')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())

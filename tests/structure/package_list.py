#!/usr/bin/env python3
"""The one package list against debian/control.

The build section of scripts/debian-packages.txt, but for build-essential
(which Debian's builds take for granted and Build-Depends must not name), is
debian/control's Build-Depends, but for debhelper-compat: a package added on
one side only is reported by name. Every package is listed once, in a known
section.

Usage: package_list.py SOURCE-DIR
"""

import re
import sys

SECTIONS = {"build", "run", "package", "test", "bench"}


def list_sections(path):
    sections, section, seen, problems = {}, None, set(), []
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        header = re.fullmatch(r"\[(.*)\]", line)
        if header:
            section = header.group(1)
            if section not in SECTIONS:
                problems.append("line %d: unknown section [%s]" % (number, section))
            sections.setdefault(section, set())
            continue
        name = line.split()[0]
        if section is None:
            problems.append("line %d: %s stands before any section" % (number, name))
        elif name in seen:
            problems.append("line %d: %s is listed twice" % (number, name))
        else:
            sections[section].add(name)
        seen.add(name)
    return sections, problems


def build_depends(path):
    """The package names of the source stanza's Build-Depends field."""
    text = open(path, encoding="utf-8").read().split("\n\n")[0]
    match = re.search(r"^Build-Depends:(.*(?:\n[ \t].*)*)", text, re.M)
    if not match:
        return None
    names = set()
    for item in match.group(1).replace("\n", " ").split(","):
        item = item.strip()
        if item:
            # "name:arch (>= version) [arch] <profile>" -> name
            names.add(re.match(r"[a-z0-9][a-z0-9+.-]*", item).group(0))
    return names


def main():
    root = sys.argv[1]
    sections, problems = list_sections(root + "/scripts/debian-packages.txt")
    listed = sections.get("build", set()) - {"build-essential"}
    depends = build_depends(root + "/debian/control")
    if depends is None:
        problems.append("debian/control has no Build-Depends")
        depends = set()
    depends.discard("debhelper-compat")
    for name in sorted(listed - depends):
        problems.append("%s is in the build section but not in debian/control's Build-Depends" % name)
    for name in sorted(depends - listed):
        problems.append("%s is in debian/control's Build-Depends but not in the build section" % name)
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    if problems:
        sys.exit(1)
    print("package list and debian/control agree: ok")


main()

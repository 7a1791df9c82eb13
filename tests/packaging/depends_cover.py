#!/usr/bin/env python3
"""Does the package's Depends field cover every library its binaries need at run time?

  depends_cover.py <package.deb> <unpacked root> <source dir> [maps file...]

The libraries come from ldd on every ELF file of the package, from the memory maps of the running
program (the Qt plugins and what they pull in), and from the table below of the libraries the
program opens itself, which ldd cannot see. Each must belong to a package in Depends or to one of
their own dependencies; a library the program runs without may be recommended instead.
"""
import os
import re
import subprocess
import sys

# Opened by name from the program (QLibrary): file, package, the field that must name it.
OPENED = [
    ("libsndfile.so.1", "libsndfile1", "Depends"),
    ("libcanberra.so.0", "libcanberra0", "Recommends"),
]
LIBRARY_FOLDER = "/usr/lib/x86_64-linux-gnu"

deb, root, source = sys.argv[1:4]
maps_files = sys.argv[4:]
failures = []


def package_names(relations):
    """The packages a relation field names, every alternative included, without versions."""
    names = set()
    for item in relations.split(","):
        for alternative in item.split("|"):
            word = alternative.strip().split(" ")[0]
            if word:
                names.add(word.split(":")[0])
    return names


def field(name):
    return package_names(
        subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True).stdout)


def installed_depends(package):
    return package_names(subprocess.run(
        ["dpkg-query", "-W", "-f", "${Depends},${Pre-Depends}", package],
        capture_output=True, text=True).stdout)


def closure(packages):
    seen = set()
    todo = list(packages)
    while todo:
        package = todo.pop()
        if package in seen:
            continue
        seen.add(package)
        todo.extend(installed_depends(package) - seen)
    return seen


def owner(path):
    candidates = [path, os.path.realpath(path)]
    for candidate in list(candidates):
        if candidate.startswith("/usr/"):
            candidates.append(candidate[4:])
        else:
            candidates.append("/usr" + candidate)
    for candidate in candidates:
        result = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
        if result.returncode == 0:
            return result.stdout.split(":")[0].split(",")[0].strip()
    return None


def ldd(path):
    output = subprocess.run(["ldd", path], capture_output=True, text=True).stdout
    libraries = set()
    for line in output.splitlines():
        if "not found" in line:
            failures.append(f"{path}: {line.strip()}")
        found = re.search(r"(/\S+\.so[^\s]*)", line)
        if found:
            libraries.add(found.group(1))
    return libraries


def elf_files():
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                continue
            with open(path, "rb") as handle:
                if handle.read(4) == b"\x7fELF":
                    yield path


def mapped_libraries():
    libraries = set()
    for maps in maps_files:
        with open(maps) as handle:
            for line in handle:
                found = re.search(r"(/\S+\.so(\.\d+)*)$", line.strip())
                if found:
                    libraries.add(found.group(1))
    return libraries


def opened_in_source():
    names = set()
    pattern = re.compile(r'QLibrary \w+\(QStringLiteral\("([^"]+)"\), (\d+)\)')
    for folder, _, files in os.walk(source):
        if "/build" in folder or "/.git" in folder or "/tests" in folder:
            continue
        for name in files:
            if name.endswith(".cpp"):
                with open(os.path.join(folder, name), encoding="utf-8") as handle:
                    for found in pattern.finditer(handle.read()):
                        names.add(f"lib{found.group(1)}.so.{found.group(2)}")
    return names


depends = field("Depends")
recommends = field("Recommends")
covered = closure(depends)
covered_with_recommends = closure(depends | recommends)

# The table names every library the program opens itself.
listed = {library for library, _, _ in OPENED}
for library in sorted(opened_in_source() - listed):
    failures.append(f"the program opens {library}, which the table of opened libraries lacks")

needed = {}
for path in elf_files():
    for library in ldd(path):
        needed.setdefault(library, path)
for library in mapped_libraries():
    if not library.startswith(root):
        needed.setdefault(library, "the running program")

print(f"{'library':60} {'package':28} covered by")
for library, reason in sorted(needed.items()):
    if library.startswith(root):
        continue
    package = owner(library)
    if package is None:
        failures.append(f"{library} (needed by {reason}) belongs to no package")
        continue
    if package in covered:
        verdict = "Depends"
    elif package in covered_with_recommends and "canberra" in library:
        verdict = "Recommends (the program runs silent without it)"
    else:
        verdict = "NOTHING"
        failures.append(f"{library} from {package} (needed by {reason}) is not covered by Depends")
    print(f"{library:60} {package:28} {verdict}")

for library, package, wanted in OPENED:
    names = depends if wanted == "Depends" else recommends
    path = os.path.join(LIBRARY_FOLDER, library)
    verdict = "ok" if package in names else "MISSING"
    print(f"opened itself: {library} -> {package} in {wanted}: {verdict}")
    if package not in names:
        failures.append(f"{package} ({library}, opened by the program) is not in {wanted}")
    if not os.path.exists(path):
        failures.append(f"{path} is not installed here: the check cannot follow it")
        continue
    # What the opened library needs comes with the packages of the same field.
    allowed = covered if wanted == "Depends" else covered_with_recommends
    for needed_library in ldd(path):
        needed_package = owner(needed_library)
        if needed_package not in allowed:
            failures.append(f"{needed_library} from {needed_package} (needed by {library}) "
                            f"is not covered by {wanted}")

for failure in failures:
    print("FAIL: " + failure)
sys.exit(1 if failures else 0)

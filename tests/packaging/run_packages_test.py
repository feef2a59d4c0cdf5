#!/usr/bin/env python3
"""What scripts/run.sh installs is enough to build and start the program, and holds
nothing that only the tests need.

The packages run.sh's group brings are those apt itself would install for it on a
machine holding none of them: apt-get's plan against an empty package database (the
dependency tree of the installed database alone misses packages that only provide a
virtual name, and following every alternative adds packages apt would not choose).
Each file the build and the program use must belong to one of them or to Debian's
essential base:

- what a program-only configuration (no tests, no benchmarks) with only Debian's
  programs on PATH found: compiler, build tools, Python, pkg-config, CMake package
  files, libraries, and the .pc files of the pkg-config modules it checked;
- the headers the program's objects in BUILD_DIR were compiled from, and the
  libraries the program was linked with;
- the shared libraries the built program loads;
- the run-time tools yt-dlp, ffmpeg and python3, and the keyring module yt-dlp reads
  browsers' cookies with.

None of the tests-only group may be among those packages.

usage: run_packages_test.py SOURCE_DIR BUILD_DIR PROGRAM
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# A fresh machine has only Debian's programs; this one may have others earlier on PATH.
SYSTEM_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
RUN_TIME_TOOLS = ("yt-dlp", "ffmpeg", "python3")
USR_MERGED = ("bin", "sbin", "lib", "lib32", "lib64", "libx32")


def fail(message):
    sys.exit(f"FAIL: {message}")


def system_environment(home):
    return {"PATH": SYSTEM_PATH, "HOME": str(home), "LC_ALL": "C.UTF-8"}


def group(source_dir, name):
    listing = subprocess.run(
        ["bash", str(source_dir / "scripts/install-deps.sh"), "--list", name],
        capture_output=True, text=True, check=True)
    return listing.stdout.split()


def start_install_plan(packages, work):
    """apt-get's plan for the packages on a machine holding none of them: the files it
    would download, printed instead of fetched."""
    (work / "status").touch()
    (work / "archives/partial").mkdir(parents=True)
    return subprocess.Popen(
        ["apt-get", "--print-uris", "--quiet=2", "--no-install-recommends", "-o", f"Dir::State::status={work}/status",
         "-o", f"Dir::Cache::archives={work}/archives", "install", *packages],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=system_environment(work))


def installed_by(plan):
    out, err = plan.communicate()
    if plan.returncode != 0:
        fail(f"apt-get cannot install the run group on an empty machine:\n{out}{err}")
    # Each line: 'URI' PACKAGE_VERSION_ARCH.deb SIZE CHECKSUM
    return {line.split()[1].split("_")[0] for line in out.splitlines() if line.startswith("'")}


def start_program_configuration(source_dir, work):
    return subprocess.Popen(
        ["cmake", "-S", str(source_dir), "-B", str(work / "program"), "-DVELMO_BUILD_TESTS=OFF",
         "-DVELMO_BUILD_BENCHMARKS=OFF"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=system_environment(work))


def cache_entries(build):
    entries = {}
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        match = re.match(r"([^#/][^:=]*):[A-Z]+=(.*)$", line)
        if match:
            entries[match.group(1)] = match.group(2)
    return entries


def configured_paths(entries, skipped_roots):
    """Every cached value that names one existing file or folder outside the project."""
    found = set()
    for key, value in entries.items():
        if key == "CMAKE_INSTALL_PREFIX" or not value.startswith("/") or ";" in value:
            continue
        if os.path.exists(value) and not any(Path(value).is_relative_to(root) for root in skipped_roots):
            found.add(value)
    return found


def pkg_config(work, *args):
    result = subprocess.run(["pkg-config", *args], capture_output=True, text=True, env=system_environment(work))
    if result.returncode != 0:
        fail(f"pkg-config {' '.join(args)}: {result.stderr.strip()}")
    return result.stdout


def module_files(entries, work):
    """The .pc files of the modules the configuration checked and of all they require."""
    pending = {value for key, value in entries.items() if key.endswith("_MODULE_NAME")}
    if not pending:
        fail("the configuration checked no pkg-config module")
    seen = set()
    while pending:
        seen |= pending
        requires = pkg_config(work, "--print-requires", "--print-requires-private", *sorted(pending))
        pending = {line.split()[0] for line in requires.splitlines() if line.strip()} - seen
    return set(pkg_config(work, "--path", *sorted(seen)).split())


def program_objects_and_links(build_dir):
    """The dependency files of the program's objects, and the libraries it is linked with."""
    link_line = (build_dir / "CMakeFiles/velmo.dir/link.txt").read_text().split()
    object_dirs = [build_dir / "CMakeFiles/velmo.dir"]
    libraries = set()
    for item in link_line:
        if item.endswith(".a") and not item.startswith("/"):
            archive = Path(item)
            target = archive.name.removeprefix("lib").removesuffix(".a")
            object_dirs.append(build_dir / archive.parent / "CMakeFiles" / f"{target}.dir")
        elif item.startswith("/") and re.search(r"\.(so|a)$", item):
            libraries.add(item)
    dependency_files = {}
    for folder in object_dirs:
        found = sorted(folder.rglob("*.o.d"))
        if not found:
            fail(f"no compiled objects in {folder}: build the program in {build_dir} first")
        dependency_files[folder] = found
    return dependency_files, libraries


def headers(dependency_files, skipped_roots):
    found = set()
    for files in dependency_files.values():
        for file in files:
            text = file.read_text().replace("\\\n", " ")
            for item in text.split(":", 1)[1].split():
                path = os.path.normpath(item)
                if path.startswith("/") and not any(Path(path).is_relative_to(root) for root in skipped_roots):
                    found.add(path)
    return found


def loaded_libraries(program, work):
    result = subprocess.run(["ldd", str(program)], capture_output=True, text=True, env=system_environment(work))
    if result.returncode != 0:
        fail(f"ldd {program}: {result.stderr.strip()}")
    if "not found" in result.stdout:
        fail(f"the program misses libraries:\n{result.stdout}")
    return set(re.findall(r"(/\S+) \(0x", result.stdout))


def run_time_files(work):
    found = set()
    for tool in RUN_TIME_TOOLS:
        path = shutil.which(tool, path=SYSTEM_PATH)
        if path is None:
            fail(f"{tool} is not installed")
        found.add(path)
    keyring = subprocess.run(
        ["python3", "-c", "import secretstorage; print(secretstorage.__file__)"],
        capture_output=True, text=True, env=system_environment(work))
    if keyring.returncode != 0:
        fail(f"python3 cannot import secretstorage: {keyring.stderr.strip()}")
    found.add(keyring.stdout.strip())
    return found


def names_of(path):
    """The path as dpkg may have recorded it: as used, resolved, and across the /usr merge."""
    names = {path, os.path.realpath(path)}
    for name in list(names):
        parts = Path(name).parts
        if len(parts) > 2 and parts[1] == "usr" and parts[2] in USR_MERGED:
            names.add(str(Path("/", *parts[2:])))
        elif len(parts) > 1 and parts[1] in USR_MERGED:
            names.add(str(Path("/usr", *parts[1:])))
    return names


def owners(paths):
    names = {path: names_of(path) for path in paths}
    query = sorted(set().union(*names.values()))
    result = subprocess.run(["dpkg-query", "-S", *query], capture_output=True, text=True)
    owned = {}
    for line in result.stdout.splitlines():
        if line.startswith("diversion "):
            continue
        packages, _, name = line.partition(": ")
        owned.setdefault(name, set()).update(p.strip().split(":")[0] for p in packages.split(","))
    return {path: set().union(*(owned.get(name, set()) for name in names[path])) for path in paths}


def essential_packages():
    listing = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Essential}\\n"],
                             capture_output=True, text=True, check=True)
    return {line.split()[0] for line in listing.stdout.splitlines() if line.endswith(" yes")}


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source_dir, build_dir, program = (Path(arg).resolve() for arg in sys.argv[1:])
    run_group = group(source_dir, "run")
    tests_group = group(source_dir, "tests")

    with tempfile.TemporaryDirectory() as temporary:
        work = Path(temporary)
        plan = start_install_plan(run_group, work)
        configuration = start_program_configuration(source_dir, work)
        configure_log = configuration.communicate()[0]
        installed = installed_by(plan)
        if configuration.returncode != 0:
            fail(f"the program-only configuration failed:\n{configure_log}")

        skipped_roots = (source_dir, build_dir, work)
        entries = cache_entries(work / "program")
        dependency_files, linked = program_objects_and_links(build_dir)
        used = {
            "found by the configuration": configured_paths(entries, skipped_roots),
            "pkg-config module": module_files(entries, work),
            "header": headers(dependency_files, skipped_roots),
            "linked library": linked,
            "loaded library": loaded_libraries(program, work),
            "run-time file": run_time_files(work),
        }

    problems = []
    for kind, paths in used.items():
        if not paths:
            problems.append(f"no {kind} found: this check would check nothing")

    base = essential_packages()
    owned = owners(set().union(*used.values()))
    for kind, paths in used.items():
        for path in sorted(paths):
            if not owned[path]:
                problems.append(f"{kind} {path} belongs to no Debian package")
            elif not owned[path] & (installed | base):
                problems.append(f"{kind} {path} comes from {', '.join(sorted(owned[path]))}, "
                                "which run.sh does not install")

    test_only = sorted(installed & set(tests_group))
    if test_only:
        problems.append(f"run.sh would install what only the tests need: {' '.join(test_only)}")

    counts = ", ".join(f"{len(paths)} {kind}" for kind, paths in used.items())
    print(f"run group: {len(run_group)} packages, {len(installed)} with their dependencies; checked {counts}")
    for problem in problems:
        print(f"FAIL: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

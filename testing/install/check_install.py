#!/usr/bin/python3
"""Installs the build into a temporary prefix, as a user or a packager would, and checks what a desktop
finds there: the programs and the libraries they load, the desktop entry with its icons, and the storage
service's unit.

check_install.py <cmake> <build folder> <the built helper program>"""
import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

PROGRAMS = ["IxaRemote", "helper", "ixa-mmsupport"]
DESKTOP_ENTRY = "share/applications/ixa-remote.desktop"
# The sizes of the hicolor theme that desktops look up for menus, panels and launchers.
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
UNIT = "lib/systemd/system/IXAMediaModuleSupport.service"

CMAKE = None
BUILD = None
BUILT_HELPER = None


def install(prefix, destdir=None):
    environment = dict(os.environ)
    environment.pop("DESTDIR", None)
    if destdir:
        environment["DESTDIR"] = destdir
    run = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], env=environment,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        raise AssertionError("cmake --install failed:\n" + run.stdout)


def files_below(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def without_library_path():
    """The environment of a user's session: nothing points the loader at the build."""
    environment = dict(os.environ)
    environment.pop("LD_LIBRARY_PATH", None)
    return environment


def desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None, strict=True)
    entry.optionxform = str
    with open(path, encoding="utf-8") as text:
        entry.read_file(text)
    return entry["Desktop Entry"]


class Installation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="ixa-install-")
        cls.prefix = os.path.join(cls.folder, "prefix")
        install(cls.prefix)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def test_programs_load_every_library_from_the_prefix(self):
        libraries = self.path("lib/ixa-remote")
        ours = set(os.listdir(libraries))
        self.assertTrue(ours, "no libraries were installed")
        loaded = [self.path("bin/" + program) for program in PROGRAMS]
        for program in loaded:
            self.assertTrue(os.access(program, os.X_OK), program + " is not an installed program")
        loaded += [os.path.join(libraries, name) for name in sorted(ours)]
        for file in loaded:
            with self.subTest(file=os.path.relpath(file, self.prefix)):
                run = subprocess.run(["ldd", "-r", file], env=without_library_path(), stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
                self.assertEqual(run.returncode, 0, run.stdout)
                faults = []
                for line in run.stdout.splitlines():
                    line = line.strip()
                    name, _, rest = line.partition(" => ")
                    if "not found" in line or "undefined symbol" in line:
                        faults.append(line)
                    elif name in ours and os.path.dirname(os.path.realpath(rest.split(" (")[0])) != \
                            os.path.realpath(libraries):
                        faults.append("ours, loaded from elsewhere: " + line)
                    elif os.path.realpath(BUILD) in line:
                        faults.append("loaded from the build: " + line)
                self.assertEqual(faults, [])

    def test_installed_helper_runs(self):
        # Its exit code is the comparison's: 1 older, 2 newer; a program that cannot load exits 127.
        helper = self.path("bin/helper")
        for older, newer, code in [("1.0.0", "2.0.0", 1), ("2.0.0", "1.0.0", 2)]:
            run = subprocess.run([helper, "CompareVersions", older, newer], env=without_library_path(),
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
            self.assertEqual(run.returncode, code, run.stdout)

    def test_desktop_entry_is_valid_and_names_the_installed_program(self):
        path = self.path(DESKTOP_ENTRY)
        run = subprocess.run(["desktop-file-validate", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True)
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertEqual(run.stdout, "", "warnings or hints: " + run.stdout)
        entry = desktop_entry(path)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "Ixa Remote")
        self.assertEqual(entry.get("Terminal"), "false")
        program = entry["Exec"].split()[0]
        self.assertEqual(program, "IxaRemote")
        self.assertTrue(os.access(self.path("bin/" + program), os.X_OK))

    def test_icons_are_pictures_at_every_theme_size(self):
        icon = desktop_entry(self.path(DESKTOP_ENTRY))["Icon"]
        self.assertNotIn("/", icon, "a themed icon is named, not a path")
        for size in ICON_SIZES:
            with self.subTest(size=size):
                path = self.path("share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, icon))
                self.assertTrue(os.path.isfile(path), path + " is missing")
                with Image.open(path) as picture:
                    self.assertEqual(picture.format, "PNG")
                    picture.verify()
                with Image.open(path) as picture:
                    picture.load()
                    self.assertEqual(picture.size, (size, size))
                    self.assertEqual(picture.mode, "RGBA")
                    # Drawn: part of it covered, and its corners left clear for the desktop's background.
                    alpha = picture.getchannel("A")
                    self.assertGreater(alpha.getextrema()[1], 200)
                    self.assertEqual(alpha.getpixel((0, 0)), 0)

    def test_service_unit_starts_the_installed_program(self):
        path = self.path(UNIT)
        self.assertTrue(os.path.isfile(path), path + " is missing")
        with open(path) as text:
            unit = text.read()
        self.assertIn('ExecStart="%s"\n' % self.path("bin/ixa-mmsupport"), unit)
        self.assertIn("Type=notify\n", unit)
        self.assertIn("WantedBy=multi-user.target\n", unit)
        # systemd's own reading of it, which also finds the program it starts.
        run = subprocess.run(["systemd-analyze", "verify", path], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
        self.assertEqual(run.returncode, 0, run.stdout)

    def test_a_packager_destdir_holds_the_same_files_naming_the_final_prefix(self):
        staging = os.path.join(self.folder, "staging")
        install("/opt/ixa-remote", destdir=staging)
        self.assertEqual(files_below(staging), {os.path.join("opt/ixa-remote", f) for f in files_below(self.prefix)})
        with open(os.path.join(staging, "opt/ixa-remote", UNIT)) as text:
            self.assertIn('ExecStart="/opt/ixa-remote/bin/ixa-mmsupport"\n', text.read())


class InstallAfterPartialBuild(unittest.TestCase):
    """An install after building only some programs, as scripts/try-loopback.sh leaves the build."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ixa-install-partial-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        if not os.path.exists(BUILT_HELPER):
            subprocess.run([CMAKE, "--build", BUILD, "--target", "helper"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.STDOUT)

    def test_install_builds_a_program_the_build_left_out(self):
        os.remove(BUILT_HELPER)
        prefix = os.path.join(self.folder, "prefix")
        install(prefix)
        self.assertTrue(os.access(BUILT_HELPER, os.X_OK), "the install did not build the helper")
        self.assertTrue(os.access(os.path.join(prefix, "bin/helper"), os.X_OK))


if __name__ == "__main__":
    CMAKE, BUILD, BUILT_HELPER = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=[sys.argv[0], "-v"])

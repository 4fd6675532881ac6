#!/usr/bin/env python3
"""The Debian package, built by cpack and unpacked into a scratch folder, never installed: its
control data, its files, and the program started through the path its menu entry names."""
import glob
import os
import shutil
import subprocess

import installed_program
from installed_program import InstalledProgramTest, desktop_entry, run_tool, scratch_folder


def relations(field):
    """The package names of a Depends-like field, each alternative group as a set."""
    groups = []
    for group in field.split(","):
        if group.strip():
            groups.append({alternative.split("(")[0].strip() for alternative in group.split("|")})
    return groups


class DebianPackage(InstalledProgramTest):
    @classmethod
    def setUpClass(cls):
        options = installed_program.options
        cls.scratch = scratch_folder()
        out = os.path.join(cls.scratch, "out")
        run_tool("cpack", "-G", "DEB", "--config", os.path.join(options.build, "CPackConfig.cmake"),
                 "-B", out)
        packages = glob.glob(os.path.join(out, "zentavi_*.deb"))
        assert len(packages) == 1, "cpack made %s" % packages
        cls.package = packages[0]
        cls.root = os.path.join(cls.scratch, "root")
        run_tool("dpkg-deb", "-x", cls.package, cls.root)
        cls.app_id = options.app_id

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def field(self, name):
        return run_tool("dpkg-deb", "-f", self.package, name).strip()

    def test_control_data(self):
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                              check=True).stdout.strip()
        self.assertEqual(os.path.basename(self.package),
                         "zentavi_%s_%s.deb" % (installed_program.options.version, arch))
        self.assertEqual(self.field("Package"), "zentavi")
        self.assertEqual(self.field("Version"), installed_program.options.version)
        self.assertEqual(self.field("Section"), "video")
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")

        depends = relations(self.field("Depends"))
        # From the scan of the binary ...
        for library in ["libmpv2", "libqt6widgets6", "libqt6opengl6", "libc6"]:
            self.assertIn({library}, depends)
        # ... and what it cannot see.
        self.assertIn("fonts-arphic-uming", set().union(*depends))
        self.assertIn({"libgl1-mesa-dri"}, depends)
        self.assertEqual(relations(self.field("Recommends")), [{"pavucontrol"}])
        self.assertEqual(relations(self.field("Suggests")), [{"qt6-wayland"}])

    def test_files(self):
        listing = run_tool("dpkg-deb", "--contents", self.package)
        paths = [line.split()[5] for line in listing.splitlines()]
        self.assertTrue(all(p.startswith("./usr/") for p in paths), paths)
        self.assertNotIn("./usr/bin/Database/", paths)
        for path in ["./usr/lib/zentavi/zentavi", "./usr/lib/zentavi/Database/0.dat",
                     "./usr/share/doc/zentavi/copyright",
                     "./usr/share/metainfo/%s.metainfo.xml" % self.app_id,
                     "./usr/share/icons/hicolor/scalable/apps/%s.svg" % self.app_id]:
            self.assertIn(path, paths)
        self.assertIn("./usr/bin/zentavi -> ../lib/zentavi/zentavi", listing)
        self.assertIn("./usr/bin/zentavi-import -> ../lib/zentavi/zentavi-import", listing)
        program = os.path.join(self.root, "usr", "lib", "zentavi", "zentavi")
        self.assertNotIn("with debug_info", run_tool("file", "-L", program))

    def test_menu_entry_starts_the_unpacked_program_on_its_demo_channel(self):
        entry = desktop_entry(os.path.join(self.root, "usr", "share", "applications",
                                           self.app_id + ".desktop"))
        self.assertEqual(entry["Exec"], "/usr/bin/zentavi")
        self.assert_starts_and_plays_the_first_channel(self.root + entry["Exec"])


if __name__ == "__main__":
    installed_program.main()

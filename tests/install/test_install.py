#!/usr/bin/env python3
"""`cmake --install` into a scratch prefix: where everything goes, the menu entry and metadata,
and the menu entry's command starting the program on the lists installed beside it."""
import filecmp
import os
import shutil
import xml.etree.ElementTree as ElementTree

import installed_program
from installed_program import (InstalledProgramTest, desktop_entry, png_size, run_tool,
                               scratch_folder)

ICON_SIZES = [16, 24, 32, 48, 64, 72, 96, 128, 256]


class InstallTree(InstalledProgramTest):
    @classmethod
    def setUpClass(cls):
        options = installed_program.options
        cls.scratch = scratch_folder()
        # Not /usr: the command link and the menu entry must follow the prefix.
        cls.prefix = os.path.join(cls.scratch, "opt", "zentavi")
        run_tool("cmake", "--install", options.build, "--prefix", cls.prefix)
        cls.app_id = options.app_id
        cls.share = os.path.join(cls.prefix, "share")
        cls.menu_entry = os.path.join(cls.share, "applications", cls.app_id + ".desktop")
        cls.metainfo = os.path.join(cls.share, "metainfo", cls.app_id + ".metainfo.xml")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_program_folder_with_its_lists_and_the_command_link(self):
        command = os.path.join(self.prefix, "bin", "zentavi")
        program_folder = os.path.join(self.prefix, "lib", "zentavi")
        self.assertTrue(os.path.islink(command))
        self.assertEqual(os.readlink(command), "../lib/zentavi/zentavi",
                         "the command link must hold under any prefix")
        self.assertEqual(os.path.realpath(command), os.path.join(program_folder, "zentavi"))
        self.assertTrue(os.access(os.path.join(program_folder, "zentavi"), os.X_OK))
        self.assertFalse(os.path.exists(os.path.join(self.prefix, "bin", "Database")))
        source_lists = os.path.join(installed_program.options.source, "Database")
        names = sorted(os.listdir(source_lists))
        self.assertEqual(names, ["0.dat", "1.dat", "2.dat"])
        match, mismatch, errors = filecmp.cmpfiles(
            source_lists, os.path.join(program_folder, "Database"), names, shallow=False)
        self.assertEqual((mismatch, errors), ([], []))
        # The marker that makes the program read the user's own lists first.
        # It names the folder, so a copy of the folder is not taken for the installed program.
        with open(os.path.join(program_folder, "zentavi.installed")) as marker:
            self.assertEqual(marker.readline().rstrip("\n"), os.path.realpath(program_folder))
        for document in ["doc/zentavi/copyright", "doc/zentavi/changelog.gz",
                         "man/man1/zentavi.1.gz", "man/man1/zentavi-import.1.gz"]:
            self.assertTrue(os.path.isfile(os.path.join(self.share, document)), document)

    def test_menu_entry_icons_and_metadata(self):
        run_tool("desktop-file-validate", self.menu_entry)
        run_tool("appstreamcli", "validate", "--no-net", self.metainfo)

        entry = desktop_entry(self.menu_entry)
        self.assertEqual(entry["Exec"], os.path.join(self.prefix, "bin", "zentavi"))
        self.assertEqual(entry["Icon"], self.app_id)
        self.assertEqual(entry["StartupWMClass"], "zentavi")
        self.assertEqual(entry["Categories"], "AudioVideo;Video;Player;TV;")
        for key in ["Name", "GenericName", "Comment"]:
            self.assertTrue(entry.get(key + "[zh_CN]"), "no Chinese " + key)

        icons = os.path.join(self.share, "icons", "hicolor")
        for size in ICON_SIZES:
            path = os.path.join(icons, "%dx%d" % (size, size), "apps", self.app_id + ".png")
            self.assertEqual(png_size(path), (size, size), path)
        svg = ElementTree.parse(os.path.join(icons, "scalable", "apps", self.app_id + ".svg"))
        self.assertEqual(svg.getroot().tag, "{http://www.w3.org/2000/svg}svg")

        component = ElementTree.parse(self.metainfo).getroot()
        self.assertEqual(component.findtext("id"), self.app_id)
        self.assertEqual(component.findtext("launchable"), self.app_id + ".desktop")
        self.assertEqual(component.findtext("project_license"), "GPL-3.0-or-later")
        self.assertEqual(component.find("releases/release").get("version"),
                         installed_program.options.version)
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        for element in ["summary", "description/p"]:
            self.assertIn("zh_CN", [e.get(lang) for e in component.findall(element)], element)

    def test_menu_entry_command_starts_the_program_on_its_installed_lists(self):
        app = self.assert_starts_and_plays_the_first_channel(desktop_entry(self.menu_entry)["Exec"])
        self.assertEqual(app.session.xprop(app.window, "WM_CLASS").split("=")[1].strip(),
                         '"zentavi", "zentavi"', "StartupWMClass no longer matches the window")


if __name__ == "__main__":
    installed_program.main()
